// The clip side of a shot bomb: the storm's clips Thunder1 and Thunder7 start
// 0.05 s apart with the red flash when the clips are loaded; a clip that did
// not load stays silent while the rest of the flash goes on; without the
// clips a tone sounds instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "backends/headless/headless.h"
#include "game/game_state.h"
#include "game/routines.h"
#include "test_clips_support.h"

namespace {

using namespace cliptest;

struct FlashCase {
  const char* name;
  std::vector<int> files;    // ThunderN.ogg present
  std::vector<int> started;  // clips heard at the flash, in order
  const char* score;
};

TEST(BombFlash, StartsThunder1ThenThunder7WhenTheClipsAreLoaded) {
  const FlashCase cases[] = {
      {"all clips", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 7}, "000500"},
      {"Thunder1 missing", {2, 3, 4, 5, 6, 7, 8}, {7}, "000500"},
      {"no clips", {}, {}, "000000"},
  };
  for (const FlashCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedWorkDir dir;
    for (int n : c.files) WriteFile("Thunder" + std::to_string(n) + ".ogg", SineWave(22050, 1, 0.03 * n));
    con::HeadlessSession session;
    ClearGameVariables();
    session.Run([] {
      StartGame();
      PlayStorm();
      SetUpLevel();
      StepSwarm(G.SwarmCol, G.SwarmStartCol, G.Level);
      for (int16_t b = 1; b <= G.MaxBombs; b++) G.BombCode[b] = 0;
      // A falling bomb right under a rising shot in slot 1.
      G.BombCode[2] = 5 * 80 + 30;
      G.BombRow[2] = 17;
      G.BombCol[2] = 30;
      G.ShotRow[1] = 16;
      G.ShotCol[1] = 30;
      G.LoopI = 1;
    });
    const size_t clipsBefore = session.Clips().size();
    const size_t tonesBefore = session.Tones().size();
    const double start = session.Now();
    session.Run([] {
      TestShotHit(G.Hit, G.SwarmCol, G.HitRow, G.LoopI);
      ASSERT_EQ(G.Hit, -2);
      ScoreHit(G.SwarmCol, G.Hit, G.Level, G.HitRow, G.LoopI, G.UfoState);
    });

    const int32_t handles[] = {0, G.Thunder1, G.Thunder2, G.Thunder3, G.Thunder4,
                               G.Thunder5, G.Thunder6, G.Thunder7, G.Thunder8};
    const std::vector<con::ClipEvent> clips(session.Clips().begin() + long(clipsBefore), session.Clips().end());
    ASSERT_EQ(clips.size(), c.started.size());
    for (size_t i = 0; i < clips.size(); ++i) {
      const int n = c.started[i];
      EXPECT_GT(handles[n], 0);
      EXPECT_EQ(clips[i].handle, handles[n]);
      EXPECT_NEAR(clips[i].time - start, n == 1 ? 0.0 : 0.05, 1e-9);
    }
    EXPECT_EQ(G.Score, c.score);
    if (c.files.empty()) {
      ASSERT_EQ(session.Tones().size(), tonesBefore + 1);
      EXPECT_EQ(session.Tones().back().frequency, 1000);
    } else {
      EXPECT_EQ(session.Tones().size(), tonesBefore);
      EXPECT_GE(session.Now() - start, 0.1);  // the flash held the game
    }
    EXPECT_TRUE(session.Errors().empty());
  }
}

}  // namespace
