// Sound clips: LoadSoundClip reads and decodes a whole file into memory and
// hands out a handle; StartSound gives the decoded sound to the audio output.
// The clip data is shared, so a clip that is sounding outlives its handle.
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "console/clock.h"
#include "console/files/file_bytes.h"
#include "console/host.h"
#include "console/sound/clip_table.h"
#include "console/sound/clips.h"
#include "platform/console.h"

int32_t LoadSoundClip(const Str& file, const Str& requirement) {
  (void)requirement;  // every clip is decoded whole, whatever is asked
  try {
    std::vector<uint8_t> bytes;
    if (!con::ReadFileBytes(file, bytes, con::kMaxClipFileBytes)) return 0;
    auto clip = std::make_shared<con::ClipData>();
    if (!con::DecodeClip(bytes.data(), bytes.size(), *clip)) return 0;
    con::ClipTable& t = con::Clips();
    std::lock_guard<std::mutex> hold(t.mutex);
    if (t.next == INT32_MAX) return 0;
    const int32_t handle = t.next++;
    t.clips.emplace(handle, std::move(clip));
    return handle;
  } catch (const std::bad_alloc&) {
    return 0;  // no memory for this clip: it is simply not loaded
  }
}

void StartSound(int32_t clip) {
  con::NoteAct();
  std::shared_ptr<const con::ClipData> data;
  {
    con::ClipTable& t = con::Clips();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.clips.find(clip);
    if (it == t.clips.end()) return;  // 0, or a handle that was never given
    data = it->second;
  }
  con::H().Audio().StartClip(clip, std::move(data));
}
