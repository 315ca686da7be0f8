// Splitting the host's byte stream into frames, and telling the requests apart.
#include "tools/ampsim/framing.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/conditions.h"
#include "link/frames.h"

namespace vx::ampsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The builder fills a fixed buffer and returns the frame's length. Only that part is copied, as
// bytes after it would reach the parser as extra input.
Bytes Canned(int k, int station = 1) {
    TxFrame tx{};
    const int n = BuildCannedRequest(tx, k, station);
    return Bytes(tx.begin(), tx.begin() + n);
}

void Feed(FrameParser& p, const Bytes& b) { p.Feed(b.data(), b.size(), Clock::now()); }

TEST(FrameParser, FrameArrivingByteByByteIsReturnedOnceComplete) {
    FrameParser p;
    const Bytes f = Canned(3);
    // The loop stops one byte short of the end, so every call to Next() in it sees an incomplete
    // frame.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        p.Feed(&f[i], 1, Clock::now());
        EXPECT_FALSE(p.Next().has_value()) << i;
    }
    p.Feed(&f.back(), 1, Clock::now());
    const auto got = p.Next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, f);
    EXPECT_FALSE(p.Next());
}

TEST(FrameParser, GarbageBeforeAndBetweenFramesIsSkipped) {
    FrameParser p;
    // None of the filler bytes is the start byte 0x5A, so all are dropped: three here and two
    // between the frames make the five counted below.
    Bytes stream = {0x00, 0x11, 0xFF};
    const Bytes a = Canned(8), b = Canned(4);
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), {0x42, 0x43});
    stream.insert(stream.end(), b.begin(), b.end());
    Feed(p, stream);
    auto first = p.Next(), second = p.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, a);
    EXPECT_EQ(second->bytes, b);
    EXPECT_EQ(p.DroppedBytes(), 5u);
    EXPECT_EQ(p.ChecksumErrors(), 0u);
}

TEST(FrameParser, WrongChecksumIsCountedAndTheNextFrameStillFound) {
    FrameParser p;
    Bytes bad = Canned(3);
    // Only the checksum is altered. Start byte and length stay valid, so the frame is read in full
    // and then refused.
    bad.back() ^= 0x01;
    Feed(p, bad);
    Feed(p, Canned(2));
    const auto got = p.Next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, Canned(2));
    EXPECT_EQ(p.ChecksumErrors(), 1u);
}

TEST(FrameParser, StartByteWithGarbageLengthIsAbandonedAndTheRealFrameFollows) {
    FrameParser p;
    Bytes stream = {0x5A, 0xF0, 0x01};  // claims 243 bytes
    const Bytes real = Canned(7);
    stream.insert(stream.end(), real.begin(), real.end());
    Feed(p, stream);
    // The real frame is already buffered but sits behind the false start, whose claimed length has
    // not arrived. Next() does not give up by itself; the caller decides from PartialSince() when
    // to call AbandonPartial(), after which the search goes on in the bytes already held, without
    // another Feed.
    EXPECT_FALSE(p.Next());
    ASSERT_TRUE(p.PartialSince());
    p.AbandonPartial();
    const auto got = p.Next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, real);
    EXPECT_FALSE(p.PartialSince());
}

TEST(FrameParser, BacklogStaysBounded) {
    FrameParser p;
    const Bytes junk(10 * kMaxBuffered, 0x5A);  // start bytes that never complete a frame
    Feed(p, junk);
    while (p.Next()) {
    }
    // At most kMaxBuffered bytes may still be held, so the two counters together have to account
    // for the other nine tenths of the input.
    EXPECT_GE(p.DroppedBytes() + p.ChecksumErrors(), junk.size() - kMaxBuffered);
}

TEST(ClassifyRequest, EveryRequestTheHostBuildsIsRecognised) {
    TxFrame tx{};
    struct Case {
        Bytes frame;
        RequestKind kind;
        int row;
    };
    std::vector<Case> cases;
    // Canned requests 1 to 7 report their own number as the row. Number 8 is the identification
    // read and reports row 0, like the other kinds.
    for (int k = 1; k <= 7; ++k) cases.push_back({Canned(k, 5), RequestKind::Canned, k});
    cases.push_back({Canned(8, 5), RequestKind::Identification, 0});
    ExcitationConditions c{1, 200, 30, 1};
    for (int run = 0; run < 3; ++run) {
        const int n = BuildExcitationStart(tx, run, c, 5);
        // The bytes are copied out before the next build because tx is reused.
        cases.push_back({Bytes(tx.begin(), tx.begin() + n), RequestKind::ExcitationStart, 0});
    }
    for (int block = 1; block <= 3; ++block) {
        const int n = BuildBlockRead(tx, kItemExcitation, block, 5);
        cases.push_back({Bytes(tx.begin(), tx.begin() + n), RequestKind::BlockRead, 0});
    }
    int n = BuildStatusQuery(tx, 5);
    cases.push_back({Bytes(tx.begin(), tx.begin() + n), RequestKind::StatusQuery, 0});
    n = BuildParameterWrite(tx, 86, 0x00, ToPackedBcd(12), 5);
    cases.push_back({Bytes(tx.begin(), tx.begin() + n), RequestKind::ParameterWrite, 0});
    Bytes odd = Canned(3, 5);
    // One changed byte is enough: the frame must come back as Other with row 0, not as canned row
    // 3.
    odd[13] = 0x77;
    cases.push_back({odd, RequestKind::Other, 0});
    for (const auto& c : cases) {
        const auto info = ClassifyRequest(c.frame);
        EXPECT_EQ(info.kind, c.kind) << KindName(c.kind);
        EXPECT_EQ(info.cannedRow, c.row) << KindName(c.kind);
    }
}

}  // namespace
}  // namespace vx::ampsim
