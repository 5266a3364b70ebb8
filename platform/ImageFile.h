#pragma once
// A captured screen picture as plain pixels, and the two file formats it is saved in:
// uncompressed 24-bit BMP and 8-bit truecolour PNG. Both writers go through the safe save,
// so a failed write keeps the old file.

#include <cstdint>
#include <string>
#include <vector>

// Top-down rows of 0xAARRGGBB words (the alpha byte is ignored), the layout of a 32-bit
// RGB QImage, so widget code can copy its scan lines straight in.
struct TScreenImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;

  TScreenImage() = default;
  // Filled with `fill`; negative sizes count as 0.
  TScreenImage(int width, int height, std::uint32_t fill = 0xFF000000u);

  bool Empty() const { return Width <= 0 || Height <= 0; }
  std::uint32_t Pixel(int x, int y) const {
    return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)];
  }
  void SetPixel(int x, int y, std::uint32_t value) {
    Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)] = value;
  }
};

// The PNG row filters, numbered as the format numbers them.
enum class TPngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// The whole BMP file: 14-byte file header, 40-byte info header, 24 bits per pixel,
// bottom-up rows padded to 4 bytes. Throws std::length_error for a picture too large for
// the format's 32-bit sizes.
std::string EncodeBmp(const TScreenImage& image);

// The whole PNG file: 8-bit RGB, not interlaced, each row with the filter whose output has
// the least sum of bytes taken as signed magnitudes (ties to the lower type), all rows in
// one zlib stream at level 9. `filters`, when given, receives each row's choice. Throws
// std::invalid_argument for an empty picture (the format has none) and std::length_error
// for one too large.
std::string EncodePng(const TScreenImage& image, std::vector<TPngFilter>* filters = nullptr);

// The encodings written through SaveFileBytes; a failure, a picture the format cannot
// hold included, throws EFileError naming the path.
void SaveBmpFile(const std::string& path, const TScreenImage& image);
void SavePngFile(const std::string& path, const TScreenImage& image);
