/*
 * Records copies between two buffers, or between a buffer and a texture, and submits them through
 * the queue's copy command list. The entry points refuse identical handles and memory of another
 * device, then call PrepareCopy so that earlier work is submitted and ordered first, record the
 * copy and flush. Texture copies share CopyWithTexture, whose callback either records a direct
 * copy or goes through a staging buffer with aligned rows. A download into an upload-heap buffer
 * goes through ReadBackIntoUploadHeap, which calls CopyDeviceToHost again with a readback buffer
 * and finishes on the CPU.
 */
#include "directx/DirectXCommandQueue.h"

#include "core/config/Trace.h"

#include <Korrin/SharedMemory.h>

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

namespace KR {
namespace {

// Direct3D 12 sets these to 256 bytes for the row pitch and 512 for the start offset. Rows with a
// pitch of 512 at offset 256 therefore still need staging, because of the offset alone.
constexpr u64 kPitchAlignment = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
constexpr u64 kOffsetAlignment = D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT;

// The rows of a texture copy in the caller's buffer: inRows rows of inRowBytes, inPitch apart, from
// inOffset. They can be addressed in place when Direct3D 12 accepts the pitch and the offset.
struct BufferRows {
    // Signed, so that a negative offset or pitch from the caller is still visible to IsValid. The
    // other methods cast both to unsigned, so IsValid has to be checked before them.
    i64 mOffset;
    i64 mPitch;
    u64 mRowBytes;
    u64 mRows;

    // A pitch smaller than the row would make consecutive rows overlap in the buffer.
    bool IsValid() const { return mOffset >= 0 && mPitch > 0 && static_cast<u64>(mPitch) >= mRowBytes; }
    bool InPlace() const
    {
        return static_cast<u64>(mPitch) % kPitchAlignment == 0 && static_cast<u64>(mOffset) % kOffsetAlignment == 0;
    }
    // One past the last byte touched. The last row counts only its own bytes, not a full pitch:
    // offset 512, pitch 300, 4 rows of 256 bytes end at 512 + 900 + 256 = 1668, so a buffer need
    // not have padding after its last row.
    u64 End() const { return static_cast<u64>(mOffset) + static_cast<u64>(mPitch) * (mRows - 1) + mRowBytes; }
    // Rounds the row up to the next multiple of the pitch alignment: 300 bytes become 512, and 256
    // stay 256.
    u64 StagingPitch() const { return (mRowBytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment; }
};

// Row size and row count come from the texture itself, not from the width and height the caller
// passed. The result therefore describes a copy of the full texture only, which is why the callers
// test IsWhole first.
BufferRows RowsOf(ID3D12Device* inDevice, DirectX2DTexResourceWrapper const* inTexture, int inOffset, int inPitch)
{
    TextureDXFootprintLayout footprint;
    GetTextureDXFootprintLayout(inDevice, inTexture, footprint, 0);
    return {inOffset, inPitch, footprint.mRowSizeInBytes, inTexture->GetHeight()};
}

// A source or destination that is a resource of another device, which this device's lists cannot record.
i32 RefuseOtherDevice(DevicePtr const& inDevice, char const* inCopy, void const* inSource, void const* inDest)
{
    // A handle that yields no resource, or a missing device, is passed over here and not refused;
    // the callers test for null themselves. The first foreign resource ends the loop, so at most
    // one of the two is traced.
    for (auto const& [argument, handle] : {std::pair{"source", inSource}, std::pair{"destination", inDest}}) {
        DirectXResourceBase const* const resource = FromResourceHandle(handle);
        if (!resource || !inDevice || MadeBy(*resource, *inDevice))
            continue;
        KR_TRACE("Korrin", 0,
                 inCopy << ": refused the " << argument << ", which is memory of another device" << TraceEndl);
        return kResult_Failure;
    }
    return kResult_Success;
}

// Only a copy of the texture's full extent may be split into rows by this file; another size goes
// to the command list with the caller's arguments unchanged.
bool IsWhole(DirectX2DTexResourceWrapper const* inTexture, int inWidth, int inHeight)
{
    return static_cast<i64>(inWidth) == static_cast<i64>(inTexture->GetWidth()) &&
           static_cast<i64>(inHeight) == static_cast<i64>(inTexture->GetHeight());
}

} // namespace

// Submits what was recorded before; with two queues the copy then waits for the compute work so far,
// which may write what it reads or read what it overwrites.
i32 DirectXCommandQueue::PrepareCopy()
{
    // Both lists are flushed before either result is looked at, so a failure of the compute flush
    // does not leave the copy list unsubmitted. EnsureLists comes last, because the caller records
    // into mCopyCommandList right after this returns.
    i32 const computeFlushed = FlushComputeList(nullptr, false);
    i32 const copyFlushed = FlushCopyList(nullptr);
    if (computeFlushed < 0 || copyFlushed < 0 || !EnsureLists())
        return kResult_Failure;
    i32 const res = Order(mComputeQueue, mCopyQueue);
    KR_ASSERT_AS("qelcore::ResultSucceeded(res)", res >= 0, "Failed to add syncpoint : " << res << TraceEndl);
    return res;
}

i32 DirectXCommandQueue::CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                          bool)
{
    KR_ASSERT_AS("inSrc != inDest", inSource != outDestination,
                 "Source and Dest cannot point to same memory" << TraceEndl);
    if (inSource == outDestination)
        return kResult_Failure;
    // What the refusal leaves are buffers of this queue's device; a queue whose device has gone has none.
    DevicePtr const device = mDevice.lock();
    if (i32 const refused = RefuseOtherDevice(device, "CopyHostToDevice", inSource, outDestination))
        return refused;
    // Without a device both wrappers stay null and the copy fails below, before anything is
    // submitted or recorded.
    DirectXResourceWrapper* const inSrcResourceWrapper = device ? BufferFromHandle(inSource) : nullptr;
    DirectXResourceWrapper* const inDestResourceWrapper = device ? BufferFromHandle(outDestination) : nullptr;
    KR_ASSERT(inSrcResourceWrapper, "Source resource null in CopyHostToDevice" << TraceEndl);
    KR_ASSERT(inDestResourceWrapper, "Dest resource null in CopyHostToDevice" << TraceEndl);
    if (!inSrcResourceWrapper || !inDestResourceWrapper)
        return kResult_Failure;
    return Reporting([&] {
        if (PrepareCopy() < 0)
            return kResult_Failure;
        if (!mCopyCommandList->CopyResource(inSrcResourceWrapper, inDestResourceWrapper, inBytes))
            return kResult_Failure;
        EventPtr flushEvent;
        i32 const flushed = FlushLists(&flushEvent, false);
        KR_ASSERT(flushEvent, "Flush returned invalid KR::Event" << TraceEndl);
        // The caller's event is replaced only by a valid one; otherwise it keeps what it held. The
        // result of the flush is returned either way.
        if (outEvent && flushEvent)
            *outEvent = flushEvent;
        return flushed;
    });
}

// Later kernels wait for the download, which may read what they overwrite.
i32 DirectXCommandQueue::CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                          bool)
{
    KR_ASSERT_AS("inSrc != inDest", inSource != outDestination,
                 "Source and Dest cannot point to same memory" << TraceEndl);
    if (inSource == outDestination)
        return kResult_Failure;
    // What the refusal leaves are buffers of this queue's device; a queue whose device has gone has none.
    DevicePtr const device = mDevice.lock();
    if (i32 const refused = RefuseOtherDevice(device, "CopyDeviceToHost", inSource, outDestination))
        return refused;
    DirectXResourceWrapper* const inSrcResourceWrapper = device ? BufferFromHandle(inSource) : nullptr;
    DirectXResourceWrapper* const inDestResourceWrapper = device ? BufferFromHandle(outDestination) : nullptr;
    KR_ASSERT(inSrcResourceWrapper, "" << TraceEndl);
    KR_ASSERT(inDestResourceWrapper, "" << TraceEndl);
    if (!inSrcResourceWrapper || !inDestResourceWrapper)
        return kResult_Failure;
    return Reporting([&] {
        // The GPU cannot write to a resource on an upload heap, so this download needs a readback
        // buffer in between. The branch comes before PrepareCopy because the nested
        // CopyDeviceToHost call does its own preparation.
        if (inDestResourceWrapper->mHeapType == D3D12_HEAP_TYPE_UPLOAD)
            return ReadBackIntoUploadHeap(inSrcResourceWrapper, inDestResourceWrapper, inBytes, outEvent);
        if (i32 const res = PrepareCopy(); res < 0)
            return res;
        if (!mCopyCommandList->CopyResource(inSrcResourceWrapper, inDestResourceWrapper, inBytes))
            return kResult_Failure;
        EventPtr flushEvent;
        i32 const flushed = FlushLists(&flushEvent, false);
        KR_ASSERT_AS("!!flushEvent", flushEvent, "Invalid completion event return from Flush" << TraceEndl);
        if (outEvent && flushEvent)
            *outEvent = flushEvent;
        return flushed;
    });
}

// Unlike the other copies, this one blocks until the GPU has finished, since the last step is a
// memcpy on the CPU. An event handed out through outEvent has thus already been waited for when
// the function returns success.
i32 DirectXCommandQueue::ReadBackIntoUploadHeap(DirectXResourceWrapper* inSource, DirectXResourceWrapper* inDest,
                                                u64 inBytes, EventPtr* outEvent)
{
    if (inBytes > inDest->GetBufferSize()) // all that the CPU may write of it
        return kResult_Failure;
    DevicePtr const device = mDevice.lock();
    // A copy of zero bytes still asks for one byte, so the allocation is never requested with size
    // zero. The shared pointer holds the staging memory to the end of the function, past the wait
    // and the memcpy.
    boost::shared_ptr<void> const staging =
        device ? AllocateSharedHostMemory(device, std::max<u64>(inBytes, 1), DirectXResourceWrapper::kReadbackHeapFlag)
               : nullptr;
    DirectXResourceWrapper* const readback = BufferFromHandle(staging.get());
    if (!readback)
        return kResult_OutOfMemory;
    if (i32 const res =
            CopyDeviceToHost(ToResourceHandle(inSource), ToResourceHandle(readback), inBytes, outEvent, false);
        res < 0)
        return res;
    // Uses the event the nested copy gave the caller, or records a new one behind that copy when
    // the caller asked for none.
    EventPtr event = outEvent ? *outEvent : nullptr;
    if (!event)
        event = RecordEvent();
    if (event)
        event->Wait();
    // The bytes are not read before the copy has run.
    if (i32 const failed = Reported(kResult_Success); failed < 0)
        return failed;
    // Remembers whether the destination was mapped on entry. If it was, it stays mapped below,
    // because its owner may still be using the pointer.
    bool const wasMapped = inDest->mMappedData != nullptr;
    void const* const from = readback->Map();
    void* const to = inDest->Map();
    if (from && to && inBytes)
        std::memcpy(to, from, inBytes);
    readback->Unmap();
    if (!wasMapped)
        inDest->Unmap();
    // Succeeds when both buffers could be mapped, also for zero bytes, where the memcpy is
    // skipped.
    return from && to ? kResult_Success : kResult_Failure;
}

i32 DirectXCommandQueue::CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch,
                                             qelmediatypes::PixelFormat inFormat, void* outTexture, int inWidth,
                                             int inHeight, int)
{
    // The handles are turned into wrappers inside the callback, which runs after CopyWithTexture
    // has refused memory of another device. The impl method deals with a null wrapper.
    return CopyWithTexture(
        "CopyBufferToTexture", inBuffer, outTexture, "Invalid Device found while copying to texture",
        "Source Buffer and Dest Texture cannot point to same memory", [&](boost::shared_ptr<void>& outStaging) {
            return CopyBufferToTextureImpl(BufferFromHandle(inBuffer), inOffset, inPitch, inFormat,
                                           TextureFromHandle(outTexture), inWidth, inHeight, outStaging);
        });
}

i32 DirectXCommandQueue::CopyTextureToBuffer(void const* inTexture, int inOffset, int inPitch,
                                             qelmediatypes::PixelFormat inFormat, void* outBuffer, int inWidth,
                                             int inHeight, int)
{
    return CopyWithTexture(
        "CopyTextureToBuffer", inTexture, outBuffer, "Device instance invalid at the tme of CopyTextureToBuffer",
        "Source Texture and Dest buffer cannot point to same memory", [&](boost::shared_ptr<void>& outStaging) {
            return CopyTextureToBufferImpl(TextureFromHandle(inTexture), inOffset, inPitch, inFormat,
                                           BufferFromHandle(outBuffer), inWidth, inHeight, outStaging);
        });
}

// The checks and the submission around a copy between a buffer and a texture, which inRecord records; its
// staging buffer, if it needs one, is kept until the copy has run.
i32 DirectXCommandQueue::CopyWithTexture(char const* inCopy, void const* inSource, void const* inDest,
                                         char const* inNoDevice, char const* inSamePointer, StagedCopy const& inRecord)
{
    // This local reference keeps the device alive while the callback runs; the impl methods lock
    // mDevice again and use the result without a test.
    DevicePtr const device = mDevice.lock();
    if (!device || !device->GetDeviceHandle()) {
        KR_ASSERT(false, inNoDevice << TraceEndl);
        return kResult_Failure;
    }
    if (inSource == inDest) {
        KR_ASSERT(false, inSamePointer << TraceEndl);
        return kResult_Failure;
    }
    if (i32 const refused = RefuseOtherDevice(device, inCopy, inSource, inDest))
        return refused;
    return Reporting([&] {
        if (PrepareCopy() < 0)
            return kResult_Failure;
        boost::shared_ptr<void> staging;
        // A failed recording does not return at once: row copies may already be on the list and
        // refer to the staging buffer, so it is still kept and the list still flushed.
        i32 const result = inRecord(staging);
        // Handed over before the flush, because the local pointer is dropped on return while the
        // GPU may still have to use the memory.
        i32 const kept = KeepUntilComplete(staging);
        EventPtr event;
        i32 const flushed = FlushLists(&event, false);
        // The earliest failure wins: recording, then keeping the staging buffer, then the flush.
        // If recording succeeds but keeping fails, the caller gets the error from keeping even
        // when the flush went through.
        return result < 0 ? result : kept < 0 ? kept : flushed;
    });
}

// Rows that Direct3D 12 cannot address where they are are moved, byte for byte, into a staging buffer at
// the texture's own row size first.
i32 DirectXCommandQueue::CopyBufferToTextureImpl(DirectXResourceWrapper* inBuffer, int inOffset, int inPitch,
                                                 qelmediatypes::PixelFormat inFormat,
                                                 DirectX2DTexResourceWrapper* inTexture, int inWidth, int inHeight,
                                                 boost::shared_ptr<void>& outStaging)
{
    auto* const dxDevice = static_cast<ID3D12Device*>(mDevice.lock()->GetDeviceHandle());
    DirectXCopyCommandList& list = *mCopyCommandList;
    // Null wrappers and partial copies skip the row arithmetic, which holds for a full texture
    // only; the command list's own answer is returned for them.
    if (!inBuffer || !inTexture || !IsWhole(inTexture, inWidth, inHeight))
        return list.CopyBufferToTexture(dxDevice, inBuffer, inOffset, inPitch, inFormat, inTexture, inWidth, inHeight);
    BufferRows const rows = RowsOf(dxDevice, inTexture, inOffset, inPitch);
    // Checked before anything is recorded, so rows reaching past the end of the buffer leave no
    // half-made copy on the list.
    if (!rows.IsValid() || rows.End() > inBuffer->GetBufferSize())
        return kResult_Failure;
    if (rows.InPlace())
        return list.CopyBufferToTexture(dxDevice, inBuffer, inOffset, inPitch, inFormat, inTexture, inWidth, inHeight);
    u64 const stagingPitch = rows.StagingPitch();
    // Stored in the caller's outStaging and not in a local, so that CopyWithTexture can keep it
    // past this call. Ten rows of 300 bytes take 512 * 10 = 5120 bytes.
    outStaging = AllocateSharedDeviceMemory(mDevice.lock(), stagingPitch * rows.mRows, 0);
    DirectXResourceWrapper* const staging = BufferFromHandle(outStaging.get());
    if (!staging)
        return kResult_OutOfMemory;
    // With offset 100, pitch 300 and a staging pitch of 512, row 2 is read at 100 + 600 = 700 and
    // written at 1024.
    for (u64 row = 0; row < rows.mRows; ++row)
        if (!list.CopyBufferRegion(inBuffer, static_cast<u64>(rows.mOffset) + row * static_cast<u64>(rows.mPitch),
                                   staging, row * stagingPitch, rows.mRowBytes))
            return kResult_Failure;
    // Recorded after the row copies, whose bytes it reads. Offset 0 and the rounded pitch meet
    // both alignment rules.
    return list.CopyBufferToTexture(dxDevice, staging, 0, static_cast<int>(stagingPitch), inFormat, inTexture, inWidth,
                                    inHeight);
}

i32 DirectXCommandQueue::CopyTextureToBufferImpl(DirectX2DTexResourceWrapper* inTexture, int inOffset, int inPitch,
                                                 qelmediatypes::PixelFormat inFormat, DirectXResourceWrapper* inBuffer,
                                                 int inWidth, int inHeight, boost::shared_ptr<void>& outStaging)
{
    // Mirrors CopyBufferToTextureImpl with the steps reversed, and relies on CopyWithTexture for a
    // live device in the same way.
    auto* const dxDevice = static_cast<ID3D12Device*>(mDevice.lock()->GetDeviceHandle());
    DirectXCopyCommandList& list = *mCopyCommandList;
    if (!inBuffer || !inTexture || !IsWhole(inTexture, inWidth, inHeight))
        return list.CopyTextureToBuffer(dxDevice, inTexture, inOffset, inPitch, inFormat, inBuffer, inWidth, inHeight);
    BufferRows const rows = RowsOf(dxDevice, inTexture, inOffset, inPitch);
    if (!rows.IsValid() || rows.End() > inBuffer->GetBufferSize())
        return kResult_Failure;
    if (rows.InPlace())
        return list.CopyTextureToBuffer(dxDevice, inTexture, inOffset, inPitch, inFormat, inBuffer, inWidth, inHeight);
    u64 const stagingPitch = rows.StagingPitch();
    outStaging = AllocateSharedDeviceMemory(mDevice.lock(), stagingPitch * rows.mRows, 0);
    DirectXResourceWrapper* const staging = BufferFromHandle(outStaging.get());
    if (!staging) {
        KR_ASSERT(false, "Could not allocate device memory of size :: " << stagingPitch * rows.mRows << TraceEndl);
        return kResult_OutOfMemory;
    }
    // The texture goes into the staging buffer first; the row copies below then read from it, so
    // the two steps cannot be swapped.
    if (i32 const copied = list.CopyTextureToBuffer(dxDevice, inTexture, 0, static_cast<int>(stagingPitch), inFormat,
                                                    staging, inWidth, inHeight);
        copied < 0)
        return copied;
    // Each region is only mRowBytes long, so bytes between the rows of the caller's buffer keep
    // their contents when the pitch is larger than the row.
    for (u64 row = 0; row < rows.mRows; ++row)
        if (!list.CopyBufferRegion(staging, row * stagingPitch, inBuffer,
                                   static_cast<u64>(rows.mOffset) + row * static_cast<u64>(rows.mPitch),
                                   rows.mRowBytes))
            return kResult_Failure;
    return kResult_Success;
}

} // namespace KR
