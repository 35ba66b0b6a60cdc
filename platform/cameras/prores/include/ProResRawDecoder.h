#pragma once
// The debayering decoder transform as the library creates it: a Media Foundation transform, class
// {1E898D0D-458B-469B-9722-755622954AF1}, served in-process by this library ("ProResRawDecoder.dll").
// This stand-in is present only when asked for (the environment variable KORRIN_SOFTWARE_RAW set to 1);
// otherwise its class object is not available and creating the transform fails.
//
// It debayers one synthetic frame layout of its own (kFrameMagic): the input sample's first buffer holds
// a FrameHeader and then, row by row, three 16-bit samples per pixel (red, green, blue, 12 significant
// bits) for the input subtype "bp16", four ("bp64", the fourth ignored). The sample also carries the
// 60-byte frame metadata and the 48-byte debayer parameters that the caller derives from it (a 3x3
// matrix M at byte 8, row-major, and a gain at byte 44, all 32-bit floats). Each output pixel is four
// 16-bit floats: gain * (M * s / 4095) for the three channels, then 1, where s is the pixel's samples.
//
// Output goes, after MFT_MESSAGE_SET_D3D_MANAGER with a device manager, into the Direct3D 11 texture
// (DXGI_FORMAT_R16G16B16A16_FLOAT, the output size) behind the output sample's buffer; without one, into
// the OpenCL image (CL_RGBA, CL_HALF_FLOAT) named by the output sample's attribute kOpenCLImageAttribute,
// written through the command queue of the transform's attribute kOpenCLQueueAttribute. One input, then
// one output, per frame. Real camera files need the vendor's decoder.

#include <guiddef.h>

#include <cstdint>

namespace ProResRawDecoder {

constexpr std::uint32_t kFrameMagic = 0x31525250; // "PRR1"

struct FrameHeader {
    std::uint32_t mMagic;
    std::uint32_t mWidth;
    std::uint32_t mHeight;
    std::uint32_t mReserved;
};

constexpr GUID kFrameMetadataAttribute = {0x8C29E30B, 0xACD0, 0x43B4, {0xA1, 0x5E, 0x6A, 0x68, 0x18, 0xEC, 0x57, 0x4A}};
constexpr GUID kDebayerParametersAttribute = {
    0x7FA65029, 0x3717, 0x46F5, {0xB6, 0x16, 0x01, 0x69, 0xDB, 0x3A, 0xA0, 0xAC}};
constexpr GUID kPrimariesAttribute = {0x49EFE421, 0xD896, 0x4291, {0xAC, 0xD1, 0x59, 0x33, 0xED, 0x85, 0xF7, 0xC5}};
constexpr GUID kOpenCLQueueAttribute = {0x8617B407, 0x4CD6, 0x48C3, {0xBA, 0xAE, 0xC4, 0x4A, 0x8E, 0x0B, 0x48, 0x58}};
constexpr GUID kOpenCLImageAttribute = {0xA8591694, 0x1297, 0x4CAE, {0xBB, 0x84, 0xC5, 0xCF, 0xB4, 0xB9, 0x11, 0x0C}};

// The steps that can be made to fail, each with the result it then gives.
enum class Stage {
    kCreate,         // the class object refuses: E_OUTOFMEMORY
    kStreamCount,    // two output streams are reported
    kInputType,      // SetInputType: MF_E_INVALIDMEDIATYPE
    kOutputType,     // SetOutputType: MF_E_INVALIDMEDIATYPE for the type offered
    kStreamInfo,     // GetInputStreamInfo: E_FAIL
    kD3DManager,     // MFT_MESSAGE_SET_D3D_MANAGER: E_FAIL
    kStartStreaming, // MFT_MESSAGE_NOTIFY_START_OF_STREAM: E_FAIL
    kInput,          // ProcessInput: E_FAIL, the frame is not taken
    kOutput,         // ProcessOutput: E_FAIL, the frame is dropped
    kNeedMoreInput,  // ProcessOutput: MF_E_TRANSFORM_NEED_MORE_INPUT, the frame is dropped
};

// Makes the n-th following call (1: the next) of the stage fail; 0 clears.
__attribute__((visibility("default"))) void FailStage(Stage inStage, int inCallNumber);

// What the stand-in holds and has seen, for tests.
struct DecoderCounts {
    int mTransforms;      // alive
    int mFlushes;         // MFT_MESSAGE_COMMAND_FLUSH received
    int mFrames;          // frames written to an output
    int mLastPrimaries;   // the primaries attribute of the last input, -1 when it had none
    int mStreamingStarts; // MFT_MESSAGE_NOTIFY_BEGIN_STREAMING received
};
__attribute__((visibility("default"))) DecoderCounts GetDecoderCounts();

} // namespace ProResRawDecoder
