#include "field_stream.h"

#include "bit_writer.h"

namespace REELBOX {
namespace test {

namespace {

constexpr int kWidthInMbs = 4;
constexpr int kFieldHeightInMbs = 2;
constexpr int kLog2MaxFrameNum = 4;
constexpr int kLog2MaxOrderCountLsb = 6;

Bytes sps(int orderCountType)
{
    BitWriter w;
    w.bits(8, 77); // Main: field pictures allowed
    w.bits(8, 0);
    w.bits(8, 30);
    w.ue(0); // seq_parameter_set_id
    w.ue(kLog2MaxFrameNum - 4);
    w.ue(uint32_t(orderCountType));
    if (orderCountType == 0)
        w.ue(kLog2MaxOrderCountLsb - 4);
    w.ue(1);     // max_num_ref_frames
    w.flag(false); // gaps_in_frame_num_value_allowed_flag
    w.ue(kWidthInMbs - 1);
    w.ue(kFieldHeightInMbs - 1); // map units: one field's height
    w.flag(false); // frame_mbs_only_flag: fields may be coded
    w.flag(false); // mb_adaptive_frame_field_flag
    w.flag(true);  // direct_8x8_inference_flag
    w.flag(false); // frame_cropping_flag
    w.flag(false); // vui_parameters_present_flag
    return w.nalUnit({0x67});
}

Bytes pps()
{
    BitWriter w;
    w.ue(0);       // pic_parameter_set_id
    w.ue(0);       // seq_parameter_set_id
    w.flag(false); // CAVLC
    w.flag(false); // bottom_field_pic_order_in_frame_present_flag
    w.ue(0);       // num_slice_groups_minus1
    w.ue(0);
    w.ue(0);
    w.flag(false); // weighted_pred_flag
    w.bits(2, 0);
    w.se(0);
    w.se(0);
    w.se(0);
    w.flag(true);  // deblocking_filter_control_present_flag
    w.flag(false);
    w.flag(false);
    return w.nalUnit({0x68});
}

// One field: an I slice of I_PCM macroblocks whose samples tell frame, field and position.
Bytes field(const FieldStreamOptions &o, int frame, bool bottom, bool idr, bool second)
{
    const int inGroup = frame % o.keyInterval;
    BitWriter w;
    w.ue(0); // first_mb_in_slice
    w.ue(7); // I, as every slice of the picture
    w.ue(0); // pic_parameter_set_id
    w.bits(kLog2MaxFrameNum, uint32_t(inGroup % (1 << kLog2MaxFrameNum)));
    w.flag(true); // field_pic_flag
    w.flag(bottom);
    if (idr)
        w.ue(uint32_t(frame / o.keyInterval % 2)); // idr_pic_id
    if (o.orderCountType == 0)
        w.bits(kLog2MaxOrderCountLsb, uint32_t((2 * inGroup + (second ? 1 : 0)) % (1 << kLog2MaxOrderCountLsb)));
    if (idr) {
        w.flag(false); // no_output_of_prior_pics_flag
        w.flag(false); // long_term_reference_flag
    } else {
        w.flag(false); // adaptive_ref_pic_marking_mode_flag
    }
    w.se(0); // slice_qp_delta
    w.ue(1); // deblocking off
    for (int mb = 0; mb < kWidthInMbs * kFieldHeightInMbs; ++mb) {
        w.ue(25); // I_PCM
        w.align();
        for (int i = 0; i < 256 + 128; ++i)
            w.bits(8, uint32_t(16 + (frame * 37 + (bottom ? 101 : 0) + mb * 13 + i) % 220));
    }
    return w.nalUnit({uint8_t(idr ? 0x65 : 0x61)});
}

} // namespace

Bytes fieldStream(const FieldStreamOptions &o)
{
    std::vector<Bytes> nals;
    int fieldIndex = 0;
    for (int frame = 0; frame < o.frames; ++frame) {
        const bool key = frame % o.keyInterval == 0;
        for (int second = 0; second < 2; ++second, ++fieldIndex) {
            if (fieldIndex == o.dropField)
                continue;
            if (o.delimiters)
                nals.push_back({0x09, 0xF0});
            if (key && second == 0) {
                nals.push_back(sps(o.orderCountType));
                nals.push_back(pps());
            }
            const bool bottom = (second == 1) != o.bottomFirst;
            // Only the first field of a key frame is the IDR picture.
            nals.push_back(field(o, frame, bottom, key && second == 0, second == 1));
        }
    }
    return annexB(nals);
}

} // namespace test
} // namespace REELBOX
