#include "gif/CodeTree.h"

TCodeTree::TCodeTree(int colorCount)
    : colorCount_(colorCount),
      child_(std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(kCodes) * colorCount)),
      runLength_(std::make_unique<std::uint16_t[]>(kCodes)),
      runColor_(std::make_unique<std::uint8_t[]>(kCodes)),
      longestRun_(std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(colorCount))),
      runCode_(
          std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(colorCount) * (kCodes + 1))) {
    storedSlots_.reserve(kCodes);
    Reset();
}

void TCodeTree::Reset() {
    for (std::uint32_t slot : storedSlots_) child_[slot] = 0;
    storedSlots_.clear();
    for (int color = 0; color < colorCount_; ++color) {
        runLength_[color] = 1;
        runColor_[color] = static_cast<std::uint8_t>(color);
        longestRun_[color] = 1;
        runCode_[static_cast<std::size_t>(color) * (kCodes + 1) + 1] =
            static_cast<std::uint16_t>(color);
    }
}

void TCodeTree::Store(int code, int pixel, int newCode) {
    const std::size_t slot = Slot(code, pixel);
    child_[slot] = static_cast<std::uint16_t>(newCode);
    storedSlots_.push_back(static_cast<std::uint32_t>(slot));
    if (IsRunOf(code, pixel)) {
        // The table lacked this run, so code was the longest run of pixel.
        const int length = runLength_[code] + 1;
        runLength_[newCode] = static_cast<std::uint16_t>(length);
        runColor_[newCode] = static_cast<std::uint8_t>(pixel);
        longestRun_[pixel] = static_cast<std::uint16_t>(length);
        runCode_[static_cast<std::size_t>(pixel) * (kCodes + 1) + length] =
            static_cast<std::uint16_t>(newCode);
    } else {
        runLength_[newCode] = 0;
    }
}
