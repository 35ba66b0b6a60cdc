/*
 * Builds synthetic ProRes RAW input and works out the pixels a correct conversion must give for
 * it. HostFrame fills a Media Foundation sample from Samples and points a raw host record at it;
 * Expected runs the same Samples, kCamera and kGain through the closed formula, so a test converts
 * the record and compares the two. A change to any of these shared values moves both sides
 * together. TraceRecorder stands apart: it replaces the process's trace sink while it lives, so
 * that tests can count messages.
 */
#pragma once
// What the ProRes RAW tests share: the host's frames for the decoder transform stand-in, whose synthetic
// frames come out as a closed formula says (gain * M * samples / 4095, M = N S N^-1 C from the published
// RGB-to-XYZ matrices, alpha 1), and a recorder of the traces of the ProRes RAW categories.

#include "ImageTestSupport.h"

#include <Korrin/Types.h>

#include <ProResRawDecoder.h>
#include <WindowsStandIn/MediaFoundation.h>

#include <qelcore/Debug.h>

#include <mfapi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace KR::Testing::ProResRaw {

using Matrix = std::array<double, 9>;

inline constexpr qelmediatypes::PixelFormat kProResRawFormat{qelmediatypes::MakeCode("@PRB"), 0};
// Covers the last field HostFrame writes, four bytes at offset 312, which ends at 316.
inline constexpr std::size_t kRecordBytes = 320;

// The published RGB-to-XYZ matrices (D65): BT.709 and BT.2020.
inline constexpr Matrix kBT709{0.4123908, 0.3575843, 0.1804808, 0.2126390, 0.7151687,
                               0.0721923, 0.0193308, 0.1191948, 0.9505322};
inline constexpr Matrix kBT2020{0.6369580, 0.1446169, 0.1688810, 0.2627002, 0.6779981,
                                0.0593017, 0.0000000, 0.0280727, 1.0609851};
// Rows sum to 1, and the matrix is not symmetric, so reading it transposed would change the
// expected pixels.
inline constexpr Matrix kCamera{0.90, 0.05, 0.05, 0.10, 0.80, 0.10, 0.02, 0.08, 0.90};
// A float holds 1.25 exactly, so the metadata and the formula use the same gain.
inline constexpr float kGain = 1.25f;

// Matrices are row-major: element (r, c) is at r * 3 + c.
inline Matrix Multiply(Matrix const& inA, Matrix const& inB)
{
    Matrix out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                out[r * 3 + c] += inA[r * 3 + k] * inB[k * 3 + c];
    return out;
}

// Adjugate over determinant; the matrix must not be singular, as the determinant is not checked
// before the division.
inline Matrix Inverse(Matrix const& inM)
{
    auto const m = [&inM](int r, int c) { return inM[static_cast<std::size_t>(r * 3 + c)]; };
    Matrix out{};
    // The cyclic indices give each cofactor its sign, and writing to [c * 3 + r] transposes in the
    // same step.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[c * 3 + r] = m((r + 1) % 3, (c + 1) % 3) * m((r + 2) % 3, (c + 2) % 3) -
                             m((r + 1) % 3, (c + 2) % 3) * m((r + 2) % 3, (c + 1) % 3);
    // Expands along the first row of the input; its cofactors lie in the first column of out
    // because of the transposition.
    double const determinant = m(0, 0) * out[0] + m(0, 1) * out[3] + m(0, 2) * out[6];
    for (double& v : out)
        v /= determinant;
    return out;
}

// Distinct 12-bit red, green and blue samples per pixel.
inline std::array<int, 3> Samples(int inX, int inY)
{
    // The remainder keeps samples within 0 to 4095 for coordinates from 0 up: at (0, 13) green is
    // 4163, which wraps to 67.
    return {(inX * 131 + inY * 17 + 5) % 4096, (inX * 29 + inY * 251 + 900) % 4096, (inX * 7 + inY * 61 + 3001) % 4096};
}

// The gamut that the decoder works in for a primaries code.
inline Matrix const& ToXYZ(u32 inPrimaries) { return inPrimaries == 2 || inPrimaries == 5 ? kBT2020 : kBT709; }

inline std::vector<Pixel> Expected(int inWidth, int inHeight, Matrix const& inToXYZ, float inExposure)
{
    // Swaps the first and third components.
    constexpr Matrix kExchange{0, 0, 1, 0, 1, 0, 1, 0, 0};
    Matrix const m = Multiply(inToXYZ, Multiply(Multiply(kExchange, Inverse(inToXYZ)), kCamera));
    // Exposure counts in stops: 1 gives a gain of 2.5, and -1 gives 0.625.
    double const gain = kGain * std::pow(2.0, inExposure);
    std::vector<Pixel> pixels;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            std::array<int, 3> const s = Samples(x, y);
            Pixel p{0, 0, 0, 1};
            for (int r = 0; r < 3; ++r)
                p[r] = gain * (m[r * 3] * s[0] + m[r * 3 + 1] * s[1] + m[r * 3 + 2] * s[2]) / 4095.0;
            pixels.push_back(p);
        }
    return pixels;
}

template <class Interface>
struct Released {
    void operator()(Interface* inObject) const { inObject->Release(); }
};

// What the host hands over: its sample of sensor data with the frame metadata, and the frame record.
struct HostFrame {
    HostFrame(int inWidth, int inHeight, u32 inPrimaries, float inExposure = 0.0f, bool inBp64 = false)
        : mRecord(kRecordBytes)
    {
        // With inBp64 a fourth sample per pixel is written at full scale, 4095; a 7 by 5 frame
        // then carries 280 bytes of samples instead of 210.
        int const perPixel = inBp64 ? 4 : 3;
        DWORD const bytes =
            DWORD(sizeof(ProResRawDecoder::FrameHeader) + std::size_t(inWidth * inHeight * perPixel * 2));
        IMFSample* sample = nullptr;
        IMFMediaBuffer* buffer = nullptr;
        EXPECT_EQ(MFCreateSample(&sample), S_OK);
        EXPECT_EQ(MFCreateMemoryBuffer(bytes, &buffer), S_OK);
        mSample.reset(sample);
        BYTE* data = nullptr;
        EXPECT_EQ(buffer->Lock(&data, nullptr, nullptr), S_OK);
        ProResRawDecoder::FrameHeader const header{ProResRawDecoder::kFrameMagic, u32(inWidth), u32(inHeight), 0};
        std::memcpy(data, &header, sizeof(header));
        auto* samples = reinterpret_cast<std::uint16_t*>(data + sizeof(header));
        for (int y = 0; y < inHeight; ++y)
            for (int x = 0; x < inWidth; ++x) {
                std::array<int, 3> const s = Samples(x, y);
                for (int c = 0; c < perPixel; ++c)
                    *samples++ = std::uint16_t(c < 3 ? s[std::size_t(c)] : 4095);
            }
        buffer->Unlock();
        // A new memory buffer reports a current length of 0, so the filled size has to be set.
        buffer->SetCurrentLength(bytes);
        sample->AddBuffer(buffer);
        // The sample holds its own reference after AddBuffer, so the local one is given up here.
        buffer->Release();
        std::array<float, 15> metadata{};
        metadata[2] = 7.0f;
        // The nine camera values fill entries 4 to 12, row by row, just before the gain at 13.
        for (std::size_t i = 0; i < kCamera.size(); ++i)
            metadata[4 + i] = float(kCamera[i]);
        metadata[13] = kGain;
        sample->SetBlob(ProResRawDecoder::kFrameMetadataAttribute, reinterpret_cast<UINT8 const*>(metadata.data()), 60);
        mRecord[280] = std::byte{inBp64 ? u8(1) : u8(0)};
        // The record stores the bare pointer and takes no reference, so it is usable only while
        // mSample keeps the sample alive.
        std::memcpy(mRecord.data() + 288, &sample, sizeof(sample));
        std::memcpy(mRecord.data() + 308, &inExposure, sizeof(inExposure));
        std::memcpy(mRecord.data() + 312, &inPrimaries, sizeof(inPrimaries));
    }

    std::unique_ptr<IMFSample, Released<IMFSample>> mSample;
    std::vector<std::byte> mRecord;
};

// The traces of the ProRes RAW categories while one lives.
class TraceRecorder {
public:
    TraceRecorder()
    {
        for (char const* category : {"ProResRaw", "MFInitializer", "MFDecoder"})
            qelcore::debug::Trace::SetLevel(category, 10);
        mPrevious = qelcore::debug::Trace::SetSink(
            [this](std::string_view, int, std::string_view inText) { mLines.emplace_back(inText); });
    }
    ~TraceRecorder()
    {
        // Setting the variable to any value, even an empty one, prints the recorded lines when the
        // recorder ends.
        if (std::getenv("PRORES_TRACES"))
            for (auto const& line : mLines)
                std::fprintf(stderr, "%s", line.c_str());
        // The sink captures this, so it must be replaced before mLines is destroyed.
        qelcore::debug::Trace::SetSink(mPrevious);
        qelcore::debug::Trace::ClearLevels();
    }
    // A copy would restore the sink a second time, and the installed sink would still write to the
    // first object.
    TraceRecorder(TraceRecorder const&) = delete;
    TraceRecorder& operator=(TraceRecorder const&) = delete;

    std::size_t Count(std::string const& inText) const
    {
        // Counts lines that begin with the text, not lines that merely contain it.
        return std::size_t(std::count_if(mLines.begin(), mLines.end(),
                                         [&](std::string const& inLine) { return inLine.rfind(inText, 0) == 0; }));
    }

private:
    qelcore::debug::Trace::Sink mPrevious;
    std::vector<std::string> mLines;
};

} // namespace KR::Testing::ProResRaw
