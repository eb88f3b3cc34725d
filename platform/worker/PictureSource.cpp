/*
 * Decodes a still picture once into a slot of a 24-bit shared ring and serves it as a single frame
 * followed by End. Open decodes through SlotWriter, which creates that ring. Start either keeps
 * serving it or builds a second ring in the requested layout. It then announces the served ring
 * over the channel and delivers. Seek delivers the same picture again once Start has run, and Fill
 * copies from the decoded slot only into a slot that does not already hold the picture.
 */
#include "platform/worker/PictureSource.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace worker {

picture::PictureLimits WorkerPictureLimits() {
  picture::PictureLimits limits;
  limits.maxSide = 32768;
  // 256 << 20 is 268,435,456 pixels, i.e. 256 times 1,048,576.
  limits.maxPixels = 256LL << 20;
  limits.fitSide = static_cast<int>(kMaxSide);
  return limits;
}

// Takes the decoder's rows straight into a slot of a new 24-bit ring, bottom row first (the
// layout the viewer's texture renderer takes), so that no other copy of the picture is made.
class PictureSource::SlotWriter final : public picture::PictureSink {
 public:
  explicit SlotWriter(PictureSource& source) : source_(source) {}

  // The decoder calls this with the final, possibly fitted, size, so the ring's slot size matches
  // what Row will write. A ring with no free slot aborts the decode by returning false.
  bool Begin(int width, int height) override {
    source_.width_ = width;
    source_.height_ = height;
    auto ring = std::make_unique<SharedRing>();
    std::string error;
    const std::uint64_t bytes =
        PictureBytes(Layout::Bgr, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (!ring->Create(kStillSlots, bytes, &error)) ControlChannel::Quit(error.c_str());
    const int slot = ring->Acquire([] { return true; });
    if (slot < 0) return false;
    source_.decoded_ = std::move(ring);
    source_.decodedSlot_ = static_cast<std::uint32_t>(slot);
    rowBytes_ = RowBytes(Layout::Bgr, static_cast<std::uint32_t>(width));
    // next_ starts one row past the slot's end. With height 2 and 12-byte rows it is slot+24, so
    // the first Row lands at slot+12 and the second at slot+0.
    next_ = source_.decoded_->Slot(source_.decodedSlot_) + rowBytes_ * static_cast<std::uint64_t>(height);
    return true;
  }

  // Expects exactly height calls after a successful Begin; each one steps next_ back a row.
  bool Row(const std::uint8_t* bgr) override {
    next_ -= rowBytes_;
    std::memcpy(next_, bgr, static_cast<std::size_t>(rowBytes_));
    return true;
  }

 private:
  PictureSource& source_;
  std::uint64_t rowBytes_ = 0;
  std::uint8_t* next_ = nullptr;
};

Opened PictureSource::Open(const std::vector<std::uint8_t>& file) {
  Opened opened = MakeMessage<Opened>(Type::Opened);
  opened.kind = Kind::Still;
  opened.duration = -1;
  SlotWriter writer(*this);
  // On failure the ring is dropped and the reply carries no kPrerolled flag.
  if (!picture::DecodePictureRows(file.data(), file.size(), WorkerPictureLimits(), writer, nullptr)) {
    decoded_.reset();
    return opened;
  }
  opened.flags = kPrerolled | kHasVideo;
  opened.width = static_cast<std::uint32_t>(width_);
  opened.height = static_cast<std::uint32_t>(height_);
  opened.parN = opened.parD = 1;
  // Served as decoded unless Start asks for the other layout.
  ring_ = decoded_.get();
  filled_.assign(kStillSlots, false);
  filled_[decodedSlot_] = true;
  prepared_ = static_cast<int>(decodedSlot_);
  return opened;
}

void PictureSource::Start(const worker::Start& start) {
  started_ = true;
  wantVideo_ = start.wantVideo != 0;
  if (!wantVideo_) {
    ring_ = nullptr;
    decoded_.reset();
    prepared_ = -1;
  } else if (start.layout != layout_) {
    layout_ = start.layout;
    relaid_ = std::make_unique<SharedRing>();
    std::string error;
    const std::uint64_t bytes =
        PictureBytes(layout_, static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_));
    if (!relaid_->Create(kStillSlots, bytes, &error)) ControlChannel::Quit(error.c_str());
    ring_ = relaid_.get();
    filled_.assign(kStillSlots, false);
    prepared_ = -1;
  }
  if (wantVideo_) {
    Ring ring = MakeMessage<Ring>(Type::Ring);
    ring.stream = Stream::Video;
    ring.slotCount = kStillSlots;
    ring.slotSize = ring_->SlotSize();
    channel_.Send(ring, ring_->Fd());
    // The descriptor is closed here once it has been sent.
    ring_->CloseFd();
  }
  // Without video, ring_ is null, so Deliver sends only End.
  Deliver();
}

void PictureSource::Seek(std::uint32_t generation, std::int64_t) {
  // One picture, at every position: it comes again when its slot is free. Before Start the
  // generation is only noted.
  generation_ = generation;
  if (started_) Deliver();
}

bool PictureSource::Release(Stream stream, std::uint32_t slot) {
  return stream == Stream::Video && ring_ && ring_->Release(slot);
}

void PictureSource::Fill(std::uint32_t slot) {
  // The viewer only reads a slot: one that holds the picture keeps it.
  if (filled_[slot]) return;
  filled_[slot] = true;
  const std::uint64_t fromBytes = RowBytes(Layout::Bgr, static_cast<std::uint32_t>(width_));
  const std::uint64_t toBytes = RowBytes(layout_, static_cast<std::uint32_t>(width_));
  const std::uint8_t* from = decoded_->Slot(decodedSlot_);
  std::uint8_t* to = ring_->Slot(slot);
  // Bgr rows need no conversion, so the whole picture is copied as one block.
  if (layout_ == Layout::Bgr) {
    std::memcpy(to, from, static_cast<std::size_t>(fromBytes * static_cast<std::uint64_t>(height_)));
    return;
  }
  for (int y = 0; y < height_; ++y, from += fromBytes, to += toBytes) {
    const std::uint8_t* in = from;
    std::uint8_t* out = to;
    // Each 3-byte pixel becomes 4 bytes, with 0xFF as the fourth.
    for (int x = 0; x < width_; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFF;
    }
  }
}

void PictureSource::Deliver() {
  // std::exchange makes the prepared slot go out once. With no ring or no free slot, slot is -1
  // and only End follows.
  const int slot = prepared_ >= 0 ? std::exchange(prepared_, -1) : ring_ ? ring_->Acquire([] { return true; }) : -1;
  if (slot >= 0) {
    Fill(static_cast<std::uint32_t>(slot));
    Frame frame = MakeMessage<Frame>(Type::Frame);
    frame.generation = generation_;
    frame.slot = static_cast<std::uint32_t>(slot);
    frame.time = 0;
    frame.duration = -1;
    frame.bytes = ring_->SlotSize();
    ring_->Hand(static_cast<std::uint32_t>(slot));
    channel_.Send(frame);
  }
  End end = MakeMessage<End>(Type::End);
  end.generation = generation_;
  end.stream = Stream::Video;
  channel_.Send(end);
}

}  // namespace worker
