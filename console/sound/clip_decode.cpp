// Decoding of sound files to the mixer's format: interleaved 16-bit stereo
// at 44100 Hz. Every length read from a file is checked against the bytes
// that are really there, and the decoded length is capped, so a damaged or
// hostile file gives a failure and never a crash or an endless allocation.
#include "console/sound/clips.h"

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <mpg123.h>
#include <speex/speex_resampler.h>

namespace con {
namespace {

constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;

// Decoded sound at its own rate, already stereo.
struct Pcm {
  std::vector<int16_t> stereo;
  uint32_t rate = 0;
  size_t Frames() const { return stereo.size() / 2; }
};

uint64_t MaxFrames(uint32_t rate) { return uint64_t(rate) * uint64_t(kMaxClipSeconds); }

bool RateOk(long rate) { return rate >= long(kMinRate) && rate <= long(kMaxRate); }

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ---- Ogg Vorbis ------------------------------------------------------------

// The decoder trusts the lengths in a file's comment and setup headers
// (sizes are multiplied in int, lists are filled before they are checked),
// so a crafted file could make it write past its buffers or allocate
// gigabytes. The headers are read here first, the way the decoder will read
// them, and a file whose lengths do not fit the bytes it has, or whose
// codebooks would need absurd memory, is refused before it gets there.

// The first `count` packets of the stream, read page after page from the
// start as the decoder reads them. False when they are not all there.
bool FirstPackets(const uint8_t* data, size_t size, size_t count, std::vector<std::vector<uint8_t>>& packets) {
  packets.assign(1, {});
  size_t pos = 0;
  while (pos + 27 <= size) {
    if (std::memcmp(data + pos, "OggS", 4) != 0) return false;
    const size_t segments = data[pos + 26];
    size_t body = pos + 27 + segments;
    if (body > size) return false;
    for (size_t i = 0; i < segments; ++i) {
      const size_t lace = data[pos + 27 + i];
      if (lace > size - body) return false;
      packets.back().insert(packets.back().end(), data + body, data + body + lace);
      body += lace;
      if (lace < 255) {
        if (packets.size() == count) return true;
        packets.emplace_back();
      }
    }
    pos = body;
  }
  return false;
}

bool CommentHeaderFits(const std::vector<uint8_t>& p) {
  if (p.size() < 7 || p[0] != 3 || std::memcmp(p.data() + 1, "vorbis", 6) != 0) return false;
  size_t pos = 7;
  auto length = [&](uint64_t& value) {
    if (p.size() - pos < 4) return false;
    value = Le32(p.data() + pos);
    pos += 4;
    return true;
  };
  uint64_t n = 0;
  if (!length(n) || n > p.size() - pos) return false;  // vendor
  pos += size_t(n);
  uint64_t comments = 0;
  if (!length(comments) || comments > (p.size() - pos) / 4) return false;
  for (uint64_t i = 0; i < comments; ++i) {
    if (!length(n) || n > p.size() - pos) return false;
    pos += size_t(n);
  }
  return true;
}

// Reads bits least significant first, as the setup header is packed.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& p, size_t startByte)
      : p_(p), pos_(uint64_t(startByte) * 8), end_(uint64_t(p.size()) * 8) {}
  bool Read(int bits, uint64_t& value) {
    if (end_ - pos_ < uint64_t(bits)) return false;
    value = 0;
    for (int i = 0; i < bits; ++i, ++pos_) value |= uint64_t((p_[size_t(pos_ >> 3)] >> (pos_ & 7)) & 1) << i;
    return true;
  }
  bool Skip(uint64_t bits) {
    if (end_ - pos_ < bits) return false;
    pos_ += bits;
    return true;
  }
  uint64_t Left() const { return end_ - pos_; }

 private:
  const std::vector<uint8_t>& p_;
  uint64_t pos_, end_;
};

int BitLength(uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// The largest r with r^dimensions <= entries.
uint64_t Lookup1Values(uint64_t entries, uint64_t dimensions) {
  auto fits = [&](uint64_t r) {
    uint64_t product = 1;
    for (uint64_t i = 0; i < dimensions; ++i) {
      if (product > entries / r) return false;
      product *= r;
    }
    return true;
  };
  if (entries == 0 || dimensions == 0) return 0;
  auto r = uint64_t(std::pow(double(entries), 1.0 / double(dimensions)));
  r = std::max<uint64_t>(r, 1);
  while (r > 1 && !fits(r)) --r;
  while (fits(r + 1)) ++r;
  return r;
}

bool SetupCodebooksFit(const std::vector<uint8_t>& p) {
  // Real streams need well under a megabyte for all their codebooks.
  constexpr uint64_t kCodebookMemory = uint64_t(64) << 20;
  if (p.size() < 8 || p[0] != 5 || std::memcmp(p.data() + 1, "vorbis", 6) != 0) return false;
  BitReader bits(p, 7);
  uint64_t count = 0, memory = 0, v = 0;
  if (!bits.Read(8, count)) return false;
  for (uint64_t book = 0; book <= count; ++book) {
    uint64_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dimensions) || !bits.Read(24, entries) ||
        !bits.Read(1, ordered))
      return false;
    if (dimensions == 0 && entries != 0) return false;
    if (!ordered) {
      uint64_t sparse = 0;
      if (!bits.Read(1, sparse) || entries > bits.Left()) return false;
      for (uint64_t e = 0; e < entries; ++e) {
        uint64_t used = 1;
        if (sparse && !bits.Read(1, used)) return false;
        if (used && !bits.Skip(5)) return false;
      }
    } else {
      uint64_t length = 0;
      if (!bits.Read(5, length)) return false;
      for (uint64_t current = 0, bookLength = length + 1; current < entries; ++bookLength) {
        if (bookLength > 32 || !bits.Read(BitLength(entries - current), v) || v > entries - current) return false;
        current += v;
      }
    }
    memory += entries * 16;
    uint64_t lookup = 0;
    if (!bits.Read(4, lookup)) return false;
    if (lookup > 2) return false;
    if (lookup != 0) {
      uint64_t valueBits = 0;
      if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Skip(1)) return false;
      const uint64_t values = lookup == 1 ? Lookup1Values(entries, dimensions) : entries * dimensions;
      if (!bits.Skip(values * (valueBits + 1))) return false;
      memory += entries * dimensions * 4 + values * 6;
    }
    if (memory > kCodebookMemory) return false;
  }
  return true;
}

bool VorbisHeadersSane(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> packets;
  return FirstPackets(data, size, 3, packets) && CommentHeaderFits(packets[1]) && SetupCodebooksFit(packets[2]);
}

// The decoder takes all of its memory, the decoder itself included, from an
// arena of ours: it frees nothing on its own, so none of it can leak on its
// error paths. A stream whose setup needs more is opened again in a larger
// arena; real streams need a few hundred kilobytes.
constexpr size_t kFirstArena = size_t(1) << 20;
constexpr size_t kMaxArena = size_t(64) << 20;

bool DecodeVorbis(const uint8_t* data, size_t size, Pcm& out) {
  if (size > size_t(INT32_MAX) || !VorbisHeadersSane(data, size)) return false;
  std::unique_ptr<char[]> arena;
  std::unique_ptr<stb_vorbis, void (*)(stb_vorbis*)> v(nullptr, stb_vorbis_close);
  for (size_t arenaSize = kFirstArena; !v && arenaSize <= kMaxArena; arenaSize *= 2) {
    arena.reset(new char[arenaSize]);
    const stb_vorbis_alloc alloc{arena.get(), int(arenaSize)};
    int error = 0;
    v.reset(stb_vorbis_open_memory(data, int(size), &error, &alloc));
    if (!v && error != VORBIS_outofmem) return false;
  }
  if (!v) return false;
  const stb_vorbis_info info = stb_vorbis_get_info(v.get());
  if (info.channels < 1 || !RateOk(long(info.sample_rate))) return false;
  out.rate = info.sample_rate;
  const uint64_t cap = MaxFrames(out.rate);
  // stb_vorbis mixes any channel layout down to the two we ask for.
  std::vector<short> chunk(4096 * 2);
  for (;;) {
    const int got = stb_vorbis_get_samples_short_interleaved(v.get(), 2, chunk.data(), int(chunk.size()));
    if (got <= 0) break;  // the end, or damage: keep what decoded
    if (out.Frames() + size_t(got) > cap) return false;
    out.stereo.insert(out.stereo.end(), chunk.begin(), chunk.begin() + 2 * got);
  }
  return out.Frames() > 0;
}

// ---- RIFF WAVE -------------------------------------------------------------

struct WaveFormat {
  uint16_t tag = 0;  // 1 integer PCM, 3 IEEE float
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
};

// The GUID tail shared by the KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT formats.
constexpr uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool ReadWaveFormat(const uint8_t* p, size_t size, WaveFormat& f) {
  if (size < 16) return false;
  f.tag = Le16(p);
  f.channels = Le16(p + 2);
  f.rate = Le32(p + 4);
  f.bits = Le16(p + 14);
  if (f.tag == 0xFFFE) {  // extensible: the real format is in the sub-format GUID
    if (size < 40 || Le16(p + 16) < 22) return false;
    if (std::memcmp(p + 26, kSubtypeTail, sizeof kSubtypeTail) != 0) return false;
    f.tag = Le16(p + 24);
  }
  if (f.channels != 1 && f.channels != 2) return false;
  if (!RateOk(long(f.rate))) return false;
  if (f.tag == 1) return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
  if (f.tag == 3) return f.bits == 32;
  return false;
}

int16_t WaveSample(const uint8_t* p, const WaveFormat& f) {
  switch (f.bits) {
    case 8: return int16_t((int(p[0]) - 128) * 256);  // 8-bit WAVE is unsigned
    case 16: return int16_t(Le16(p));
    case 24: return int16_t(Le16(p + 1));              // the top 16 of 24 bits
    default: break;
  }
  if (f.tag == 1) return int16_t(Le16(p + 2));         // the top 16 of 32 bits
  float x;
  const uint32_t bits = Le32(p);
  std::memcpy(&x, &bits, sizeof x);
  if (!(x == x)) return 0;  // NaN
  x = std::clamp(x, -1.0f, 1.0f);
  return int16_t(std::lrint(x * 32767.0f));
}

bool DecodeWave(const uint8_t* data, size_t size, Pcm& out) {
  if (size < 12) return false;
  WaveFormat format;
  bool haveFormat = false;
  const uint8_t* body = nullptr;
  size_t bodySize = 0;
  // The RIFF size field is often wrong; the chunks are walked up to the
  // real end of the buffer instead.
  size_t pos = 12;
  while (pos <= size - 8 && (!haveFormat || !body)) {
    const uint8_t* id = data + pos;
    const uint64_t length = Le32(data + pos + 4);
    const size_t start = pos + 8;
    const size_t available = size - start;
    if (std::memcmp(id, "fmt ", 4) == 0 && !haveFormat) {
      if (length > available || !ReadWaveFormat(data + start, size_t(length), format)) return false;
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0 && !body) {
      // A truncated file, or one written by a stream that never came back
      // to fix the size: take the sound that is there.
      body = data + start;
      bodySize = size_t(std::min<uint64_t>(length, available));
    }
    if (length > available) break;
    const uint64_t next = uint64_t(start) + length + (length & 1);
    if (next > size) break;
    pos = size_t(next);
  }
  if (!haveFormat || !body) return false;
  const size_t bytesPerSample = format.bits / 8u;
  const size_t frameBytes = bytesPerSample * format.channels;
  const size_t frames = bodySize / frameBytes;
  if (frames == 0 || frames > MaxFrames(format.rate)) return false;
  out.rate = format.rate;
  out.stereo.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = body + i * frameBytes;
    const int16_t left = WaveSample(p, format);
    out.stereo[2 * i] = left;
    out.stereo[2 * i + 1] = format.channels == 2 ? WaveSample(p + bytesPerSample, format) : left;
  }
  return true;
}

// ---- MP3 -------------------------------------------------------------------

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

mpg123_ssize_t ReadMemory(void* handle, void* buffer, size_t count) {
  auto* r = static_cast<MemoryReader*>(handle);
  const size_t n = std::min(count, r->size - r->pos);
  std::memcpy(buffer, r->data + r->pos, n);
  r->pos += n;
  return mpg123_ssize_t(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(handle);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = int64_t(r->pos);
  else if (whence == SEEK_END) base = int64_t(r->size);
  else if (whence != SEEK_SET) return -1;
  const int64_t target = base + int64_t(offset);
  if (target < 0 || target > int64_t(r->size)) return -1;
  r->pos = size_t(target);
  return off_t(target);
}

bool DecodeMp3(const uint8_t* data, size_t size, Pcm& out) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> mh(mpg123_new(nullptr, &error), mpg123_delete);
  if (!mh) return false;
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate the decoder knows, always as 16-bit stereo (mono is doubled).
  mpg123_format_none(mh.get());
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh.get(), rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  MemoryReader reader{data, size, 0};
  if (mpg123_replace_reader_handle(mh.get(), ReadMemory, SeekMemory, nullptr) != MPG123_OK) return false;
  if (mpg123_open_handle(mh.get(), &reader) != MPG123_OK) return false;
  long rate = 0;
  int channels = 0, encoding = 0;
  const bool opened = mpg123_getformat(mh.get(), &rate, &channels, &encoding) == MPG123_OK &&
                      RateOk(rate) && channels == 2 && encoding == MPG123_ENC_SIGNED_16;
  if (opened) {
    out.rate = uint32_t(rate);
    const uint64_t cap = MaxFrames(out.rate);
    std::vector<int16_t> chunk(8192 * 2);
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(mh.get(), chunk.data(), chunk.size() * sizeof(int16_t), &done);
      const size_t frames = done / (2 * sizeof(int16_t));
      if (out.Frames() + frames > cap) {
        out.stereo.clear();
        break;
      }
      out.stereo.insert(out.stereo.end(), chunk.begin(), chunk.begin() + ptrdiff_t(2 * frames));
      if (result == MPG123_NEW_FORMAT) {
        // A stream that changes its rate midway keeps only its first part.
        long newRate = 0;
        if (mpg123_getformat(mh.get(), &newRate, &channels, &encoding) != MPG123_OK || newRate != rate) break;
        continue;
      }
      if (result != MPG123_OK) break;  // the end, or damage: keep what decoded
    }
  }
  mpg123_close(mh.get());
  return opened && out.Frames() > 0;
}

// ---- Resampling ------------------------------------------------------------

bool ResampleTo44100(Pcm& pcm, ClipData& out) {
  if (pcm.rate == uint32_t(kSampleRate)) {
    out.samples = std::move(pcm.stereo);
    return true;
  }
  int error = 0;
  std::unique_ptr<SpeexResamplerState, void (*)(SpeexResamplerState*)> st(
      speex_resampler_init(2, pcm.rate, uint32_t(kSampleRate), 0, &error), speex_resampler_destroy);
  if (!st || error != RESAMPLER_ERR_SUCCESS) return false;
  // Without the filter's delay the clip starts on time and, flushed with
  // silence, keeps its whole length.
  speex_resampler_skip_zeros(st.get());
  const uint64_t inFrames = pcm.Frames();
  const size_t want = size_t((inFrames * uint64_t(kSampleRate) + pcm.rate - 1) / pcm.rate);
  out.samples.clear();
  out.samples.reserve(want * 2);

  constexpr uint32_t kChunk = 16384;
  const uint32_t outChunk = uint32_t(uint64_t(kChunk) * uint64_t(kSampleRate) / pcm.rate + 64);
  std::vector<int16_t> buffer(size_t(outChunk) * 2);
  const std::vector<int16_t> silence(size_t(kChunk) * 2, 0);
  size_t consumed = 0;
  size_t flush = size_t(std::max(0, speex_resampler_get_input_latency(st.get())));
  while (out.Frames() < want) {
    const int16_t* in;
    uint32_t inLen;
    const bool tail = consumed >= inFrames;
    if (!tail) {
      in = pcm.stereo.data() + 2 * consumed;
      inLen = uint32_t(std::min<uint64_t>(kChunk, inFrames - consumed));
    } else {
      if (flush == 0) break;
      in = silence.data();
      inLen = uint32_t(std::min<size_t>(kChunk, flush));
    }
    uint32_t outLen = outChunk;
    speex_resampler_process_interleaved_int(st.get(), in, &inLen, buffer.data(), &outLen);
    if (inLen == 0 && outLen == 0) break;
    if (tail) flush -= inLen;
    else consumed += inLen;
    out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + ptrdiff_t(2 * outLen));
  }
  if (out.Frames() > want) out.samples.resize(want * 2);
  // The filter may hold back a frame or two at the very end: pad with silence.
  out.samples.resize(want * 2, 0);
  return true;
}

}  // namespace

ClipKind SniffClip(const uint8_t* data, size_t size) {
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return ClipKind::Vorbis;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
    return ClipKind::Wave;
  if (size >= 3 && std::memcmp(data, "ID3", 3) == 0) return ClipKind::Mp3;
  // An MPEG audio layer III frame header: sync, a known version, a usable
  // bit rate and sample rate.
  if (size >= 4 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0 && ((data[1] >> 3) & 3) != 1 &&
      ((data[1] >> 1) & 3) == 1 && (data[2] >> 4) != 15 && ((data[2] >> 2) & 3) != 3)
    return ClipKind::Mp3;
  return ClipKind::Unknown;
}

bool DecodeClip(const uint8_t* data, size_t size, ClipData& out) {
  out.samples.clear();
  if (!data || size == 0 || size > kMaxClipFileBytes) return false;
  Pcm pcm;
  bool ok = false;
  switch (SniffClip(data, size)) {
    case ClipKind::Vorbis: ok = DecodeVorbis(data, size, pcm); break;
    case ClipKind::Wave: ok = DecodeWave(data, size, pcm); break;
    case ClipKind::Mp3: ok = DecodeMp3(data, size, pcm); break;
    case ClipKind::Unknown: break;
  }
  if (!ok || !ResampleTo44100(pcm, out) || out.samples.empty()) {
    out.samples.clear();
    return false;
  }
  return true;
}

}  // namespace con
