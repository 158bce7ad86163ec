// Real-time priority for the game thread while it sleeps between ticks, so
// that on a busy machine its wake-ups do not queue behind the busy work,
// and never for a game thread that keeps a processor busy.
//
// The thread is raised when it begins a wait, so that it wakes at real-time
// priority, and keeps it after the wait for a budget of its own processor
// time; a thread that runs past the budget without waiting again (a loop
// that never sleeps) is put back to normal priority by a timer on its
// processor clock, at once, wherever it is. It is raised again only while
// it has kept within a small share of a processor over the last half
// second. Where the system refuses real-time priority it runs as before.
#pragma once

#include <ctime>

namespace con {

class GamePriority {
 public:
  // Processor time the thread may use after a wait before it is lowered.
  static constexpr double kBudget = 0.020;
  // The share of a processor over the last window below which a wait
  // raises it again, and the window.
  static constexpr double kMaxShare = 0.25;
  static constexpr double kWindow = 0.5;

  GamePriority() = default;
  ~GamePriority();
  GamePriority(const GamePriority&) = delete;
  GamePriority& operator=(const GamePriority&) = delete;

  // The game thread, as it begins and ends a wait. The first call takes
  // the calling thread as the game thread.
  void BeforeWait();
  void AfterWait();

  // A wait of the game thread, while one of these lives.
  class Wait {
   public:
    explicit Wait(GamePriority& priority) : priority_(priority) { priority_.BeforeWait(); }
    ~Wait() { priority_.AfterWait(); }
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    GamePriority& priority_;
  };

 private:
  bool Start();
  void Raise();
  void Lower();

  enum class State { Unknown, Refused, Ready };
  State state_ = State::Unknown;
  timer_t budget_{};
  clockid_t cpuClock_{};
  bool raised_ = false;
  // The window: processor and wall time at its start, the share of the
  // window before, and whether the budget ran out in either.
  double windowCpu_ = 0, windowWall_ = 0, lastShare_ = 0;
  bool overBudget_ = false, overBudgetBefore_ = false;
};

}  // namespace con
