#pragma once

// Joins JPEG stripes encoded apart (on several threads) into one baseline JPEG. Every stripe
// is a whole JPEG of its rows with the same tables, each MCU row a restart interval; the
// joined file keeps the first stripe's tables and frame (its height made the image's) and
// the entropy-coded data of all, with the restart markers numbered on from stripe to stripe
// and one more between stripes. A stripe must start on an MCU row of the image: restarts
// reset the DC predictions, so each interval decodes alone, and the coefficients are those
// one encoder running over the whole image would make.

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the parts of one stripe's JPEG lie: [FrameBegin, DataBegin) the tables, frame and
// scan header after SOI; [DataBegin, DataEnd) the entropy-coded data up to EOI.
struct JpegStripeParts {
  size_t FrameBegin = 0;
  size_t DataBegin = 0;
  size_t DataEnd = 0;
  size_t HeightAt = 0;  // the frame's two bytes of height
};

// False when jpeg is not SOI, marker segments, one baseline frame, one scan and EOI.
bool SplitJpegStripe(const std::vector<uint8_t>& jpeg, JpegStripeParts* parts);

// Appends the stripe starting at MCU row firstMcuRow of the image to *out: its tables and
// frame (given the image's height) when it is the first, a restart marker before it when it
// is not, its data with the restart markers numbered as in the whole image, EOI when last.
void AppendJpegStripe(const std::vector<uint8_t>& jpeg, const JpegStripeParts& parts,
                      int firstMcuRow, int imageHeight, bool last, std::vector<uint8_t>* out);
