/*
 * Saves and loads frames as RGBA PNG files through stb_image, with each pixel a uint32_t holding
 * four channel bytes.
 */
#include "tests/support/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>

namespace test_support {

bool WritePng(const std::string& path, const std::vector<uint32_t>& frame, int width, int height) {
  // Fails when the size is not positive or the frame is too short for width times height.
  if (width <= 0 || height <= 0 || frame.size() < size_t(width) * size_t(height)) return false;
  return stbi_write_png(path.c_str(), width, height, 4, frame.data(), width * 4) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>& frame, int& width, int& height) {
  int channels = 0;
  // Requesting four channels expands any file to RGBA.
  stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
  if (!data) return false;
  frame.resize(size_t(width) * size_t(height));
  std::memcpy(frame.data(), data, frame.size() * 4);
  stbi_image_free(data);
  return true;
}

}  // namespace test_support
