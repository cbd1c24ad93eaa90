#include "kit/data/picture_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "runtime/worker.h"

namespace quorvel {

namespace {

struct Job {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  PictureSize size;
  int width = 0, height = 0;  // the size to decode to
};

// A GIF up to the end of its first picture, then its end mark. The loader
// keeps every frame of an animation; thousands of frames of a few bytes each
// would each cost the whole picture's pixels. Only the first is shown.
std::vector<std::uint8_t> firstGifFrame(const std::vector<std::uint8_t>& gif) {
  std::size_t at = 13;  // signature and screen descriptor
  auto byte = [&](std::size_t i) -> int { return i < gif.size() ? gif[i] : -1; };
  auto skipSubBlocks = [&] {
    while (byte(at) > 0) at += 1 + std::size_t(byte(at));
    at += 1;  // the empty block that ends them
  };
  if (byte(10) >= 0 && (byte(10) & 0x80)) at += 3u << ((byte(10) & 7) + 1);  // global colours
  while (at < gif.size()) {
    int kind = byte(at);
    if (kind == 0x21) {  // extension: label, then sub-blocks
      at += 2;
      skipSubBlocks();
    } else if (kind == 0x2C) {  // the picture: descriptor, colours, data
      int flags = byte(at + 9);
      at += 10;
      if (flags >= 0 && (flags & 0x80)) at += 3u << ((flags & 7) + 1);
      at += 1;  // the code size
      skipSubBlocks();
      break;
    } else {
      break;
    }
  }
  std::vector<std::uint8_t> out(gif.begin(), gif.begin() + std::min(at, gif.size()));
  out.push_back(0x3B);
  return out;
}

using Pixels = std::shared_ptr<GdkPixbuf>;

// On the worker thread: the loader of the format the header named (never a
// guess of its own) gives the pixels at the target size; none when the bytes
// do not decode.
Pixels decodeOnWorker(const Job& job) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(job.size.format, &error);
  if (!loader) {
    g_clear_error(&error);
    return nullptr;
  }
  gdk_pixbuf_loader_set_size(loader, job.width, job.height);
  std::vector<std::uint8_t> first;
  const std::vector<std::uint8_t>* bytes = job.bytes.get();
  if (std::string_view(job.size.format) == "gif") bytes = &(first = firstGifFrame(*bytes));
  bool ok = gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), &error);
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // Loaders that cannot scale while decoding leave it to the end.
  GdkPixbuf* fitted = nullptr;
  if (pixbuf && (gdk_pixbuf_get_width(pixbuf) != job.width || gdk_pixbuf_get_height(pixbuf) != job.height))
    fitted = gdk_pixbuf_scale_simple(pixbuf, job.width, job.height, GDK_INTERP_BILINEAR);
  else if (pixbuf)
    fitted = GDK_PIXBUF(g_object_ref(pixbuf));
  g_object_unref(loader);
  g_clear_error(&error);
  return fitted ? Pixels(fitted, g_object_unref) : nullptr;
}

}  // namespace

Task<DecodedPicture> decodePicture(std::shared_ptr<const std::vector<std::uint8_t>> bytes, int maxWidth,
                                   int maxHeight) {
  DecodedPicture result;
  if (!bytes) co_return result;
  result.check = checkPicture(bytes->data(), bytes->size(), &result.original);
  if (result.check != PictureCheck::fine) co_return result;

  Job job{bytes, result.original, result.original.width, result.original.height};
  double scale = 1;
  if (maxWidth > 0) scale = std::min(scale, double(maxWidth) / job.width);
  if (maxHeight > 0) scale = std::min(scale, double(maxHeight) / job.height);
  job.width = std::max(1, int(std::lround(job.width * scale)));
  job.height = std::max(1, int(std::lround(job.height * scale)));

  Pixels pixels = co_await onWorker<Pixels>([job] { return decodeOnWorker(job); });
  if (!pixels) {
    result.check = PictureCheck::notAPicture;
    co_return result;
  }
  result.pixels = Glib::wrap(pixels.get(), true);
  co_return result;
}

}  // namespace quorvel
