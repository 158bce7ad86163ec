/*
 * Grants the game thread real-time scheduling only while it stays light on CPU. AfterWait arms a
 * timer on the thread's own CPU clock, and that timer's signal handler drops the thread to normal
 * scheduling. BeforeWait does the setup on its first call, disarms the timer, measures the CPU
 * share per window and raises or lowers the thread accordingly.
 */
#include "console/host/game_priority.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "console/host/precise_clock.h"

namespace con {
namespace {

// The budget's signal, sent to the game thread itself.
int BudgetSignal() { return SIGRTMIN + 3; }

// Written from the signal handler, hence required to be lock-free.
std::atomic<bool> gOverBudget{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Runs on the game thread, wherever it is: one system call that lowers the
// calling thread alone.
void OnBudgetSpent(int) {
  const sched_param normal{};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  gOverBudget.store(true);
}

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

GamePriority::~GamePriority() {
  if (state_ == State::Ready) timer_delete(budget_);
}

// Raising once tests whether real-time priority is allowed at all; the thread then runs normally
// until BeforeWait decides it deserves more.
bool GamePriority::Start() {
  // Asked once: refused, the thread stays as it is.
  Raise();
  if (!raised_) return false;
  Lower();
  if (pthread_getcpuclockid(pthread_self(), &cpuClock_) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnBudgetSpent;
  // System calls interrupted by the budget signal resume instead of failing.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(BudgetSignal(), &action, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = BudgetSignal();
  event._sigev_un._tid = pid_t(syscall(SYS_gettid));  // sigev_notify_thread_id, which this C library does not name
  if (timer_create(cpuClock_, &event, &budget_) != 0) return false;
  windowWall_ = MonotonicNow();
  windowCpu_ = Seconds(cpuClock_);
  return true;
}

void GamePriority::Raise() { raised_ = AskRealTimePriority(); }

void GamePriority::Lower() {
  const sched_param normal{};
  sched_setscheduler(0, SCHED_OTHER, &normal);
  raised_ = false;
}

void GamePriority::BeforeWait() {
  if (state_ == State::Unknown) state_ = Start() ? State::Ready : State::Refused;
  if (state_ != State::Ready) return;
  const itimerspec off{};
  timer_settime(budget_, 0, &off, nullptr);
  if (gOverBudget.exchange(false)) {
    raised_ = false;  // the handler lowered it
    overBudget_ = true;
  }
  const double now = MonotonicNow(), cpu = Seconds(cpuClock_);
  // Once per window the share is CPU time over wall time, e.g. 0.3 s of CPU across 1.5 s gives
  // 0.2.
  if (now - windowWall_ >= kWindow) {
    lastShare_ = (cpu - windowCpu_) / (now - windowWall_);
    overBudgetBefore_ = overBudget_;
    overBudget_ = false;
    windowWall_ = now;
    windowCpu_ = cpu;
  }
  // Overspending in the current or previous window keeps the thread lowered for at least one full
  // window.
  const bool deserves = lastShare_ <= kMaxShare && !overBudget_ && !overBudgetBefore_;
  if (deserves && !raised_) {
    Raise();
  } else if (!deserves && raised_) {
    Lower();
  }
}

void GamePriority::AfterWait() {
  if (state_ != State::Ready || !raised_) return;
  itimerspec budget{};
  // A one-shot budget on this thread's CPU time: if it runs that long before its next wait, the
  // handler lowers it.
  budget.it_value.tv_nsec = long(kBudget * 1e9);
  timer_settime(budget_, 0, &budget, nullptr);
}

}  // namespace con
