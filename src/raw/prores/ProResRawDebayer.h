#pragma once
// The debayer instance of one device: the decoder transform with the Media Foundation and Direct3D 11
// set-up it needs, kept in a registry by device, created on first use and terminated with the library.
//
// The registry's mutex guards the map and is held through an instance's initialisation. Everything else
// (the resolution update, the frame operations) relies on the caller holding the device's exclusive
// access, as every image operation does.

#include "raw/prores/DirectXCUDAMemoryBuffer.h"
#include "raw/prores/FrameMetadata.h"
#include "raw/prores/MFInitializer.h"
#include "raw/prores/MFTransform.h"

#include <Korrin/Device.h>

#include <memory>

namespace ProResRawUtils {

class ProResRawDebayer final : public MFTransform {
public:
    ProResRawDebayer() = default;
    ~ProResRawDebayer();

    void Terminate() override;
    bool Init() override;

    bool IsInitialized() const { return mInitialized; }
    // Decoder, media types for inWidth x inHeight with the "bp16" input, the GPU attribute and the start
    // of the stream; true at once when already done. Stores the device in every case.
    bool Initialize(KR::u32 inWidth, KR::u32 inHeight, KR::DevicePtr const& inDevice);
    // The device manager (CUDA, Direct3D 11 aware), the OpenCL command queue, or no manager.
    bool SetGPUAttribute(KR::DevicePtr const& inDevice);
    // Renegotiates the media types when the size or the input subtype changed. After a failure the next
    // call tries again.
    bool UpdateOutputMediaResolution(KR::u32 inWidth, KR::u32 inHeight, KR::u8 inBp64);

    // One frame in: the parameter blob and the primaries go on the host's sample, which is submitted.
    bool ProcessInput(IMFSample* inSample, FrameParameters const* inParameters);
    bool DoProcessInputDebayer(ComRef<IMFSample> inSample, FrameParameters const* inParameters);
    // One frame out into the cached shared texture, which outBuffer receives (empty when none could be
    // made); false when the transform gave no frame.
    bool ProcessOutputCUDA(std::shared_ptr<DirectXCUDAMemoryBuffer>& outBuffer);
    std::shared_ptr<DirectXCUDAMemoryBuffer>& GetSampleDirectXCUDA(std::shared_ptr<DirectXCUDAMemoryBuffer>& outBuffer,
                                                                   DecompressionInfo const& inSize);
    // One frame out into the caller's OpenCL image; false when the transform gave no frame.
    bool ProcessOutputOpenCL(void* inImage);
    // The transform's answer; 0 when the output sample could not be prepared (traced).
    HRESULT GetSampleOpenCL(void* inImage);
    // Drops a frame taken in whose output was never collected: the transform accepts no further input
    // while it holds one.
    void DropPendingFrame();

private:
    bool mInitialized = false;
    KR::DevicePtr mDevice;
    std::shared_ptr<MFInitializer> mMFInitializer;
    std::shared_ptr<DirectXCUDAMemoryBuffer> mDirectXCUDAMemoryBuffer; // the cached CUDA output
    bool mOpenCLFrameWritten = false;                                  // by the last GetSampleOpenCL
};

// The device's instance, created when missing.
std::shared_ptr<ProResRawDebayer> GetProResRawDebayer(KR::DevicePtr const& inDevice);
// Terminates and drops every instance; the registry is empty afterwards.
void TerminateProResRawDebayers();

} // namespace ProResRawUtils
