/*
 * Checks the SHA-256 and CRC-32 helpers: fixed digests of short texts, a long text fed in uneven
 * pieces, lengths around block padding compared with a byte-at-a-time feed, and a file digest
 * compared both with the digest of the whole file read at once and, when the shell tool exists,
 * with sha256sum. It also checks that missing or non-file paths fail with a reason, and that a CRC
 * can continue from a running value.
 */
#include "imaging/digest.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "imaging/file_bytes.hpp"
#include "test_support.hpp"

namespace vessik::imaging {
namespace {

TEST(Sha256, FipsVectors) {
    EXPECT_EQ(sha256_hex(std::string_view("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million 'a', fed in uneven pieces so that the block buffering is exercised.
    Sha256 h;
    // 997 is not a multiple of the 64-byte block, so pieces straddle block edges; 1003 pieces
    // cover 999991 bytes and a final 9-byte piece completes the million.
    const std::string piece(997, 'a');
    std::size_t left = 1000000;
    while (left > 0) {
        const std::size_t n = std::min(left, piece.size());
        h.update(std::string_view(piece.data(), n));
        left -= n;
    }
    EXPECT_EQ(to_hex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PaddingBoundaries) {
    // Lengths around the 56-byte padding edge, checked against a one-byte-at-a-time feed.
    for (std::size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u}) {
        const std::string text(n, 'x');
        Sha256 bytewise;
        for (char c : text) bytewise.update(std::string_view(&c, 1));
        EXPECT_EQ(to_hex(bytewise.finish()), sha256_hex(std::string_view(text))) << n;
    }
    EXPECT_EQ(sha256_hex(std::string_view(std::string(64, 'a'))),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

// Runs sha256sum through a pipe and keeps its first 64 characters, the hex digest; any failure
// gives an empty string, which the caller treats as the tool being unavailable.
std::string shell_sha256sum(const std::filesystem::path& file) {
    const std::string cmd = "sha256sum '" + file.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return {};
    char buf[65] = {};
    // stderr is discarded, so a missing command produces no output and fails this length check.
    if (std::fread(buf, 1, 64, pipe.get()) != 64) return {};
    return std::string(buf, 64);
}

TEST(Sha256, FileSpanningSeveralReadPiecesMatchesSha256sum) {
    test_support::TempDir dir;
    const auto file = dir / "map.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::uint32_t x = 12345;
        // The file spans three full DIGEST_READ_CHUNK reads plus a 777-byte tail, so both full and
        // partial reads are exercised.
        for (std::size_t i = 0; i < DIGEST_READ_CHUNK * 3 + 777; ++i) {
            // The fixed seed makes the bytes identical on every run, yet they vary enough to
            // expose any mixing-up of pieces.
            x = x * 1103515245u + 12345u;
            out.put(static_cast<char>(x >> 24));
        }
    }
    auto digest = sha256_file_hex(file);
    ASSERT_TRUE(digest) << digest.error();
    auto whole = read_file_bytes(file);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*digest, sha256_hex(std::span<const std::uint8_t>(*whole)));
    const std::string reference = shell_sha256sum(file);
    if (reference.empty()) GTEST_SKIP() << "sha256sum is not available";
    EXPECT_EQ(*digest, reference);
}

TEST(Sha256, MissingFileIsAReason) {
    test_support::TempDir dir;
    auto missing = sha256_file_hex(dir / "none.png");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("none.png"), std::string::npos);
    // A directory path fails as well.
    EXPECT_FALSE(sha256_file_hex(dir.path()));
}

TEST(Crc32, ZlibPolynomial) {
    EXPECT_EQ(crc32_of(std::string_view("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32_of(std::string_view("")), 0u);
    // Continuing a running value equals one pass over the whole text.
    EXPECT_EQ(crc32_of(std::string_view("6789"), crc32_of(std::string_view("12345"))), 0xCBF43926u);
}

}  // namespace
}  // namespace vessik::imaging
