/*
 * Encodes pictures as 24-bit BMP or PNG in memory, then hands the finished bytes over to be saved.
 * Both encoders read the same pixel array, row by row from the top of the picture, and drop the
 * top byte of each pixel. BMP rows go out bottom-up and padded; PNG rows are tried with five
 * filters, and the chosen versions are deflated together into one IDAT chunk. The save functions
 * turn an encoder's refusal of a picture into a file error for the path.
 */
#include "platform/ImageFile.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "core/Crc32.h"
#include "core/FileIO.h"

namespace {

// The file header and the info header together; pixel data starts at this offset, 54.
constexpr std::size_t BmpHeaderBytes = 14 + 40;

void PutLe16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}
// Low half first: 0x12345678 becomes the bytes 78 56 34 12.
void PutLe32(std::string& out, std::uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
void PutBe32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24 & 0xFF));
  out.push_back(static_cast<char>(v >> 16 & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Negative sizes count as zero; converted directly they would become huge unsigned values.
std::size_t Dim(int v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }

// A chunk: length, type, data, and the CRC over type and data.
void PutChunk(std::string& out, const char (&type)[5], const std::string& data) {
  // PNG limits a chunk's length to 31 bits; testing first also keeps the cast below from cutting
  // the size.
  if (data.size() > 0x7FFFFFFFu) throw std::length_error("PNG chunk too large");
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  PutBe32(out, Crc32Update(0, out.data() + start, out.size() - start));
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. With 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned. Ties go to a, then
// b; a decoder repeats the same choice, so this order must stay.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Row `raw` filtered with `filter` against the row above `prior` (zeros for the first).
void FilterRow(TPngFilter filter, const std::uint8_t* raw, const std::uint8_t* prior, std::size_t n,
               std::uint8_t* out) {
  // Bytes per pixel: the left neighbour is the same colour sample one pixel back, and counts as
  // zero for the first pixel.
  constexpr std::size_t bpp = 3;
  for (std::size_t i = 0; i < n; ++i) {
    const int x = raw[i];
    const int a = i >= bpp ? raw[i - bpp] : 0;
    const int b = prior[i];
    const int c = i >= bpp ? prior[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case TPngFilter::None: predicted = 0; break;
      case TPngFilter::Sub: predicted = a; break;
      case TPngFilter::Up: predicted = b; break;
      case TPngFilter::Average: predicted = (a + b) / 2; break;
      case TPngFilter::Paeth: predicted = Paeth(a, b, c); break;
    }
    // The difference wraps modulo 256, which a decoder undoes by adding: 3 less a predicted 5 is
    // stored as 254.
    out[i] = static_cast<std::uint8_t>(x - predicted);
  }
}

// Estimates how well a filtered row will compress. Bytes are taken as signed, so 254 counts as 2
// and small differences either way stay cheap.
std::uint64_t SignedSum(const std::uint8_t* row, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(row[i]))));
  return sum;
}

}  // namespace

TScreenImage::TScreenImage(int width, int height, std::uint32_t fill)
    : Width(width > 0 ? width : 0), Height(height > 0 ? height : 0), Pixels(Dim(width) * Dim(height), fill) {}

std::string EncodeBmp(const TScreenImage& image) {
  const std::size_t width = Dim(image.Width);
  const std::size_t height = Dim(image.Height);
  // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
  // stride of 16.
  const std::size_t stride = (width * 3 + 3) / 4 * 4;
  // Keeps the file size within its 32-bit header field. Dividing by the height avoids an
  // overflowing product, and a height of zero is let through before the division.
  if (width > 0x7FFFFFFFu / 3 || (height != 0 && stride > (0xFFFFFFFFu - BmpHeaderBytes) / height)) {
    throw std::length_error("Picture too large for a BMP file");
  }
  const std::size_t dataBytes = stride * height;
  std::string out;
  out.reserve(BmpHeaderBytes + dataBytes);
  out += "BM";
  PutLe32(out, static_cast<std::uint32_t>(BmpHeaderBytes + dataBytes));
  PutLe32(out, 0);
  PutLe32(out, static_cast<std::uint32_t>(BmpHeaderBytes));
  PutLe32(out, 40);
  PutLe32(out, static_cast<std::uint32_t>(width));
  PutLe32(out, static_cast<std::uint32_t>(height));  // positive: bottom-up
  PutLe16(out, 1);
  PutLe16(out, 24);
  PutLe32(out, 0);  // no compression
  PutLe32(out, static_cast<std::uint32_t>(dataBytes));
  PutLe32(out, 3780);  // 96 dpi in pixels per metre
  PutLe32(out, 3780);
  PutLe32(out, 0);
  PutLe32(out, 0);
  // The test comes before the decrement, so y runs from height - 1 down to 0 without the unsigned
  // counter wrapping inside the loop.
  for (std::size_t y = height; y-- > 0;) {
    const std::size_t rowStart = out.size();
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t p = image.Pixels[y * width + x];
      // BMP stores blue first: 0x112233 is written as 33 22 11.
      out.push_back(static_cast<char>(p & 0xFF));
      out.push_back(static_cast<char>(p >> 8 & 0xFF));
      out.push_back(static_cast<char>(p >> 16 & 0xFF));
    }
    out.append(stride - (out.size() - rowStart), '\0');
  }
  return out;
}

std::string EncodePng(const TScreenImage& image, std::vector<TPngFilter>* filters) {
  if (image.Empty()) throw std::invalid_argument("An empty picture cannot be written as PNG");
  const std::size_t width = Dim(image.Width);
  const std::size_t height = Dim(image.Height);
  const std::size_t rowBytes = width * 3;
  // The last test keeps the filtered data, one filter byte more per row than the pixels, within
  // zlib's uLong length.
  if (width > 0x7FFFFFFFu / 3 || height > 0x7FFFFFFFu ||
      (rowBytes + 1) > std::numeric_limits<uLong>::max() / height) {
    throw std::length_error("Picture too large for a PNG file");
  }
  std::string filtered;
  filtered.reserve((rowBytes + 1) * height);
  std::vector<std::uint8_t> prior(rowBytes, 0);
  std::vector<std::uint8_t> raw(rowBytes);
  std::array<std::vector<std::uint8_t>, 5> candidates;
  for (auto& c : candidates) c.resize(rowBytes);
  if (filters) filters->clear();
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t p = image.Pixels[y * width + x];
      raw[3 * x] = static_cast<std::uint8_t>(p >> 16 & 0xFF);
      raw[3 * x + 1] = static_cast<std::uint8_t>(p >> 8 & 0xFF);
      raw[3 * x + 2] = static_cast<std::uint8_t>(p & 0xFF);
    }
    std::size_t best = 0;
    std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t f = 0; f < candidates.size(); ++f) {
      FilterRow(static_cast<TPngFilter>(f), raw.data(), prior.data(), rowBytes, candidates[f].data());
      const std::uint64_t sum = SignedSum(candidates[f].data(), rowBytes);
      // Strictly less, so on a tie the filter with the lower number stays.
      if (sum < bestSum) {
        bestSum = sum;
        best = f;
      }
    }
    // Each row starts with its filter's number, which a decoder needs to undo it; the candidates'
    // indexes are therefore the PNG filter codes.
    filtered.push_back(static_cast<char>(best));
    filtered.append(reinterpret_cast<const char*>(candidates[best].data()), rowBytes);
    if (filters) filters->push_back(static_cast<TPngFilter>(best));
    // Filters predict from the unfiltered row above, so the raw row is kept, not the filtered one.
    // The swapped-in buffer is overwritten in full by the next row.
    prior.swap(raw);
  }

  // The worst-case size, so the output buffer cannot be too small. compress2 replaces it with the
  // length really used, to which the string is then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
  std::string packed(packedSize, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                           reinterpret_cast<const Bytef*>(filtered.data()), static_cast<uLong>(filtered.size()), 9);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK) throw std::runtime_error("PNG compression failed");
  packed.resize(packedSize);

  std::string header;
  PutBe32(header, static_cast<std::uint32_t>(width));
  PutBe32(header, static_cast<std::uint32_t>(height));
  header.push_back(8);  // bits per sample
  header.push_back(2);  // truecolour
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // not interlaced

  std::string out("\x89PNG\r\n\x1a\n", 8);
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", std::string());
  return out;
}

void SaveBmpFile(const std::string& path, const TScreenImage& image) {
  std::string bytes;
  try {
    // The length_error for an oversized picture is a logic_error, so it is caught here and
    // reported as EFBIG.
    bytes = EncodeBmp(image);
  } catch (const std::logic_error&) {
    ThrowFileError(TFileStep::Write, path, EFBIG);
  }
  SaveFileBytes(path, bytes);
}

void SavePngFile(const std::string& path, const TScreenImage& image) {
  std::string bytes;
  // The two refusals get different codes: EFBIG for too large, EINVAL for empty. Running out of
  // memory or a zlib failure passes through unchanged.
  try {
    bytes = EncodePng(image);
  } catch (const std::length_error&) {
    ThrowFileError(TFileStep::Write, path, EFBIG);
  } catch (const std::invalid_argument&) {
    ThrowFileError(TFileStep::Write, path, EINVAL);
  }
  SaveFileBytes(path, bytes);
}
