/*
 * Builds small PNG files in memory, byte by byte, for tests. Each chunk is written as a big-endian
 * length, a four-letter type, the data, and a CRC over the type and data. Pixel rows are
 * compressed through GIO's zlib converter. An optional private chunk placed before the image data
 * pads the file to an exact byte count. Results can be base64-encoded through GLib.
 */
#include "support/pictures.h"

#include <gio/gio.h>

#include <cstdint>
#include <vector>

namespace quorvel::test {

namespace {

std::uint32_t crc32(const std::string& data) {
  static std::uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // The 256-entry table is filled once, on the first call, and reused by every later call.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    made = true;
  }
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Writes the most significant byte first, so 13 becomes the bytes 00 00 00 0D.
void be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  be32(png, std::uint32_t(data.size()));
  // The CRC covers the type and the data but not the length field.
  std::string typed = std::string(type, 4) + data;
  png += typed;
  be32(png, crc32(typed));
}

// The header data comes to 13 bytes: width 4, height 4, depth 1, colour type 1, and three zero
// method bytes.
std::string header(int width, int height, int depth, int colour) {
  std::string ihdr;
  be32(ihdr, std::uint32_t(width));
  be32(ihdr, std::uint32_t(height));
  ihdr += char(depth);
  ihdr += char(colour);
  ihdr += std::string(3, '\0');  // deflate, adaptive filters, no interlace
  return ihdr;
}

// zlib-compressed `rows` rows, each the same `row` bytes.
std::string compress(const std::string& row, int rows) {
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  std::string out;
  std::vector<char> buffer(1 << 16);
  // The loop runs rows + 1 passes. The extra pass sends no input, flagged as input at end, so the
  // compressor flushes its tail. The inner loop repeats until a pass's input is used up, and on
  // the last pass until the stream reports finished. It stops early on an error.
  for (int r = 0; r <= rows; ++r) {
    bool last = r == rows;
    const char* in = last ? "" : row.data();
    gsize left = last ? 0 : row.size();
    GConverterResult result;
    do {
      gsize read = 0, written = 0;
      result = g_converter_convert(G_CONVERTER(z), in, left, buffer.data(), buffer.size(),
                                   last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read, &written, nullptr);
      out.append(buffer.data(), written);
      in += read;
      left -= read;
    } while (result != G_CONVERTER_ERROR && (left > 0 || (last && result != G_CONVERTER_FINISHED)));
  }
  g_object_unref(z);
  return out;
}

std::string png(int width, int height, int depth, int colour, const std::string& row, std::size_t length) {
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", header(width, height, depth, colour));
  std::string data = compress(row, height);
  std::string tail;
  chunk(tail, "IDAT", data);
  chunk(tail, "IEND", "");
  // A private chunk (lower-case first letter: readers skip it) makes up
  // the length asked for.
  if (length > out.size() + tail.size() + 12) chunk(out, "quPd", std::string(length - out.size() - tail.size() - 12, 'p'));
  // With a 100-byte unpadded file and length 150, the padding data is 38 bytes, and its 12-byte
  // overhead brings the total to exactly 150. When length is at most the unpadded size plus 12,
  // nothing is added.
  return out + tail;
}

}  // namespace

std::string pngPicture(int width, int height, std::size_t length) {
  // Each row starts with the filter byte, then 3 bytes per pixel for colour type 2 at depth 8.
  std::string row(1, '\0');  // no filter
  for (int x = 0; x < width; ++x) row += "\x5b\x8c\xff";
  return png(width, height, 8, 2, row, length);
}

std::string pngBomb(int side) {
  std::string row(1, '\0');
  // At depth 1 a byte holds 8 pixels, so the count rounds up: side 20 needs 3 bytes.
  row += std::string((side + 7) / 8, '\xff');
  return png(side, side, 1, 0, row, 0);
}

std::string base64(const std::string& bytes) {
  // The encoded text is a new GLib allocation, copied and then freed with g_free.
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace quorvel::test
