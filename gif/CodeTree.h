#pragma once
// The LZW string table with direct child links: the string "code + pixel"
// is found with one array lookup instead of a hash probe. It holds exactly
// the strings a hash table would, so the codes written are the same.
//
// It also knows the strings made of one colour alone ("runs"). Such strings
// are prefix-closed, so for each colour the table holds the runs of every
// length from 1 to LongestRun(colour); a run of equal pixels can thus be
// matched in one step, which is what fax pages are made of.

#include <cstdint>
#include <memory>
#include <vector>

class TCodeTree {
public:
    static constexpr int kCodes = 4096;

    // Pixels are below colorCount (1..256); codes below colorCount are the
    // one-pixel strings.
    explicit TCodeTree(int colorCount);
    TCodeTree(const TCodeTree&) = delete;
    TCodeTree& operator=(const TCodeTree&) = delete;

    // Back to the one-pixel strings only.
    void Reset();
    // The code of string code + pixel, or 0 when the table lacks it (0 is
    // never the code of a longer string).
    int Child(int code, int pixel) const { return child_[Slot(code, pixel)]; }
    // Enters string code + pixel, which the table lacks, as newCode.
    void Store(int code, int pixel, int newCode);

    // True when code is a run of the colour `pixel`.
    bool IsRunOf(int code, int pixel) const {
        return runLength_[code] != 0 && runColor_[code] == pixel;
    }
    int RunLength(int code) const { return runLength_[code]; }
    int LongestRun(int color) const { return longestRun_[color]; }
    // The code of the run of `color` of `length`, 1..LongestRun(color).
    int RunCode(int color, int length) const {
        return runCode_[static_cast<std::size_t>(color) * (kCodes + 1) + length];
    }

private:
    std::size_t Slot(int code, int pixel) const {
        return static_cast<std::size_t>(code) * colorCount_ + pixel;
    }

    int colorCount_;
    std::unique_ptr<std::uint16_t[]> child_;       // kCodes x colorCount, 0 = absent
    std::vector<std::uint32_t> storedSlots_;       // child_ slots set since Reset
    std::unique_ptr<std::uint16_t[]> runLength_;   // per code, 0 = not a run
    std::unique_ptr<std::uint8_t[]> runColor_;     // per code, valid for runs
    std::unique_ptr<std::uint16_t[]> longestRun_;  // per colour
    std::unique_ptr<std::uint16_t[]> runCode_;     // colorCount x (kCodes + 1)
};
