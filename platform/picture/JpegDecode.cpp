/*
 * Decodes jpeg bytes with libjpeg, either into a new RGB pixbuf or row by row as BGR into a sink.
 * Each entry point builds a Decode holding all the decode's state and hands it to Run. Run
 * installs the error handlers, reads the header, checks the limits, picks the decoder's scale and
 * reads the scanlines. Any libjpeg error longjmps back to Run's setjmp and becomes Failed; the
 * entry points map the outcome to their result, an error text and whether a scan ran short.
 */
#include "platform/picture/JpegDecode.h"

// jpeglib.h needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <memory>
#include <new>

#include "platform/picture/ColourProfile.h"

namespace picture {
namespace {

// base must stay the first member: libjpeg hands back a pointer to it as info->err, which OnError
// and OnMessage cast to the whole ErrorManager.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool dataShort = false;
  char message[JMSG_LENGTH_MAX] = {};
};

// Replaces libjpeg's exiting handler: keeps the formatted text for the caller's error, then
// returns control to Run's setjmp, which yields Failed.
void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// Every other message, and every trace, is dropped rather than printed.
void OnMessage(j_common_ptr info, int level) {
  // Warnings only; JWRN_HIT_MARKER is the entropy decoder running out of data inside a scan.
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) reinterpret_cast<ErrorManager*>(info->err)->dataShort = true;
}

// Everything the decode touches after setjmp lives here and is made before it, so that a
// longjmp skips no destructor.
struct Decode {
  jpeg_decompress_struct info{};
  ErrorManager err;
  GdkPixbuf* pixbuf = nullptr;
  std::unique_ptr<std::uint8_t[]> cmykRow;
  std::unique_ptr<CmykToRgb> cmyk;
  // Set when the rows go to a sink as BGR instead of into a pixbuf.
  PictureSink* sink = nullptr;
  std::unique_ptr<std::uint8_t[]> bgrRow;
  bool created = false;
  // The decompressor is destroyed only if jpeg_create_decompress ran. A pixbuf still held here is
  // released; DecodeJpeg clears the field to hand it over.
  ~Decode() {
    if (created) jpeg_destroy_decompress(&info);
    if (pixbuf) g_object_unref(pixbuf);
  }
};

enum class Outcome { Decoded, TooLarge, Failed, NeedsScaling, SinkStopped };

Outcome Run(Decode& d, const std::uint8_t* data, std::size_t size, const PictureLimits& limits) {
  d.info.err = jpeg_std_error(&d.err.base);
  d.err.base.error_exit = &OnError;
  d.err.base.emit_message = &OnMessage;
  // Non-zero only when OnError jumps back. Every later libjpeg failure and each ERREXIT below
  // returns here.
  if (setjmp(d.err.jump)) return Outcome::Failed;
  jpeg_create_decompress(&d.info);
  d.created = true;
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d.info, TRUE);
  // The header's size is checked before jpeg_start_decompress allocates any output.
  if (!WithinLimits(d.info.image_width, d.info.image_height, limits)) return Outcome::TooLarge;
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  int fittedWidth = 0, fittedHeight = 0;
  FittedSize(static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height), limits, &fittedWidth,
             &fittedHeight);
  // Takes the strongest reduction whose rounded-up size still covers the fitted size. Example:
  // 4000 x 3000 fitted to 1000 x 750: 1/8 gives 500 x 375, too small; 1/4 gives 1000 x 750 and is
  // kept. When none fits, libjpeg's default full scale stays.
  for (unsigned denom : {8u, 4u, 2u}) {
    if ((d.info.image_width + denom - 1) / denom >= static_cast<unsigned>(fittedWidth) &&
        (d.info.image_height + denom - 1) / denom >= static_cast<unsigned>(fittedHeight)) {
      d.info.scale_num = 1;
      d.info.scale_denom = denom;
      break;
    }
  }
  if (d.sink) {
    // A sink takes the decoder's rows as they are: the decoder's own scaling must land on the
    // fitted size, and the colours come out in the sink's order.
    jpeg_calc_output_dimensions(&d.info);
    // Example: 4000 x 3000 fitted to 900 x 675 decodes at 1000 x 750 under 1/4, so the sink would
    // get the wrong size; NeedsScaling is returned before any row is read.
    if (d.info.output_width != static_cast<unsigned>(fittedWidth) ||
        d.info.output_height != static_cast<unsigned>(fittedHeight))
      return Outcome::NeedsScaling;
    d.info.out_color_space = JCS_EXT_BGR;
  }
  jpeg_start_decompress(&d.info);
  const int width = static_cast<int>(d.info.output_width), height = static_cast<int>(d.info.output_height);
  if (d.sink) {
    d.bgrRow.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(BgrStride(width))]());
    if (!d.bgrRow) ERREXIT(&d.info, JERR_OUT_OF_MEMORY);
    // A sink that refuses the size, or later a row, ends the decode as SinkStopped rather than
    // Failed.
    if (!d.sink->Begin(width, height)) return Outcome::SinkStopped;
    while (d.info.output_scanline < d.info.output_height) {
      JSAMPROW target = d.bgrRow.get();
      // Reading one row must yield exactly one; anything else goes through OnError as a failure.
      if (jpeg_read_scanlines(&d.info, &target, 1) != 1) ERREXIT(&d.info, JERR_INPUT_EOF);
      if (!d.sink->Row(d.bgrRow.get())) return Outcome::SinkStopped;
    }
    jpeg_finish_decompress(&d.info);
    return Outcome::Decoded;
  }
  d.pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!d.pixbuf) ERREXIT(&d.info, JERR_OUT_OF_MEMORY);
  // CMYK rows are 4 bytes a pixel and go to a scratch row that d.cmyk converts into the pixbuf's
  // 3-byte row. Other pictures decode straight into the pixbuf.
  if (cmyk) d.cmykRow.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(width) * 4]);
  if (cmyk && !d.cmykRow) ERREXIT(&d.info, JERR_OUT_OF_MEMORY);
  std::uint8_t* pixels = gdk_pixbuf_get_pixels(d.pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(d.pixbuf);
  while (d.info.output_scanline < d.info.output_height) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(d.info.output_scanline) * rowstride;
    JSAMPROW target = cmyk ? d.cmykRow.get() : row;
    if (jpeg_read_scanlines(&d.info, &target, 1) != 1) ERREXIT(&d.info, JERR_INPUT_EOF);
    if (cmyk) d.cmyk->Row(d.cmykRow.get(), row, width);
  }
  jpeg_finish_decompress(&d.info);
  return Outcome::Decoded;
}

}  // namespace

// With no sink, Run can only end as Decoded, TooLarge or Failed; *refusedSize is set for TooLarge
// alone.
GdkPixbuf* DecodeJpeg(const std::uint8_t* data, std::size_t size, const JpegSegments& segments,
                      const PictureLimits& limits, bool* dataShort, bool* refusedSize, std::string* error) {
  *dataShort = *refusedSize = false;
  auto d = std::make_unique<Decode>();
  // libjpeg reads an Adobe file's CMYK as stored, which is inverted.
  d->cmyk = std::make_unique<CmykToRgb>(segments.icc, segments.adobe);
  const Outcome outcome = Run(*d, data, size, limits);
  *dataShort = d->err.dataShort;
  if (outcome == Outcome::TooLarge) {
    *refusedSize = true;
    if (error) *error = BeyondLimitMessage(d->info.image_width, d->info.image_height);
    return nullptr;
  }
  if (outcome == Outcome::Failed) {
    if (error) *error = std::string("the jpeg decoder refused the picture: ") + d->err.message;
    return nullptr;
  }
  GdkPixbuf* pixbuf = d->pixbuf;
  // Cleared so that ~Decode does not unref the pixbuf handed to the caller.
  d->pixbuf = nullptr;
  return pixbuf;
}

// The sink path never reads d->cmyk, so none is made here.
JpegRows DecodeJpegRows(const std::uint8_t* data, std::size_t size, const PictureLimits& limits, PictureSink& sink,
                        bool* dataShort, std::string* error) {
  *dataShort = false;
  auto d = std::make_unique<Decode>();
  d->sink = &sink;
  const Outcome outcome = Run(*d, data, size, limits);
  *dataShort = d->err.dataShort;
  switch (outcome) {
    case Outcome::Decoded:
      return JpegRows::Decoded;
    // No error text: the caller is expected to decode again through DecodeJpeg.
    case Outcome::NeedsScaling:
      return JpegRows::NeedsScaling;
    case Outcome::SinkStopped:
      if (error) *error = "the picture could not be taken";
      return JpegRows::Failed;
    case Outcome::TooLarge:
      if (error) *error = BeyondLimitMessage(d->info.image_width, d->info.image_height);
      return JpegRows::Failed;
    case Outcome::Failed:
      break;
  }
  if (error) *error = std::string("the jpeg decoder refused the picture: ") + d->err.message;
  return JpegRows::Failed;
}

}  // namespace picture
