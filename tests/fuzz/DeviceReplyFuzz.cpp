// The pedal's replies as the editor reads them: the status report, a parameter read and the
// changed-parameter bitmap. Each input is one or more 16-byte replies.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/DeviceProtocol.h"

namespace {
// Calls abort directly, because an assert would vanish in a build with NDEBUG and let a broken
// rule pass.
void Check(bool condition) {
    if (!condition)
        std::abort();
}

void ParseReply(const uint8_t bytes[wire::PacketSize]) {
    DeviceStatusReport status;
    std::memcpy(status.Bytes, bytes, wire::PacketSize);
    // The volatile sum keeps the compiler from dropping accessor calls whose results nobody needs.
    volatile int sink = status.Edited() + status.Done() + status.Failed() + status.Offline() +
                        status.Mode() + status.Meter(2) + status.SignedMeter(0) +
                        status.SignedMeter(1) + status.CurvePosition();
    (void)sink;

    ParameterReadResponse response;
    const bool wellFormed = ParameterReadResponse::IsWellFormed(bytes);
    // Decode must accept exactly the replies IsWellFormed accepts; the fields of response are
    // checked only after such an acceptance.
    Check(ParameterReadResponse::Decode(bytes, response) == wellFormed);
    if (wellFormed) {
        Check(response.Minimum <= response.Value && response.Value <= response.Maximum);
        Check(response.Minimum <= response.Lo && response.Lo <= response.Maximum);
        Check(response.Minimum <= response.Hi && response.Hi <= response.Maximum);
    }

    const ChangedParameterBitmap bitmap = ChangedParameterBitmap::Decode(bytes);
    const auto named = bitmap.NamedAddresses();
    int bits = 0;
    for (std::uint32_t word : bitmap.Words)
        bits += std::popcount(word);
    // At most, not equal: a set bit may yield no named address, but no address may appear without
    // a bit.
    Check(named.size() <= static_cast<size_t>(bits));
    for (const DeviceAddress& address : named)
        Check(address.B < 32 && address.A < 32);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t reply[wire::PacketSize];
    // Runs at least once, so an empty input still parses one all-zero reply. With 20 bytes, the
    // first round takes 16 and the second takes 4, followed by 12 zeros.
    do {
        const size_t take = size < wire::PacketSize ? size : wire::PacketSize;
        std::memset(reply, 0, sizeof reply);
        std::memcpy(reply, data, take);
        ParseReply(reply);
        data += take;
        size -= take;
    } while (size > 0);
    return 0;
}
