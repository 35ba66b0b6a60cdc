#pragma once
// The launch binding: the one place that knows how each kind of host argument reaches a kernel on each
// framework. An operation finds its kernel, picks the local size and calls
//
//   return LaunchKernel2D(inDevice, kernel, {groupsX, groupsY}, {localX, localY},
//                         inSource, outDest, inPitch, inFormat, inWidth, inHeight, float4Value);
//
// with the kernel's arguments in parameter order. Each argument is of one kind:
//   device buffer    any pointer, null included: an 8-byte value on CUDA and OpenCL, SetBuffer(pointer, 0)
//                    on Metal, Vulkan and DirectX
//   shared resource  a boost::shared_ptr (an image or texture object), or a Texture (its mImpl): the pointer
//                    it holds (a texture's GetPlatformHandle) as an 8-byte value on CUDA and OpenCL,
//                    SetSharedResource on the others
//   pixel format     a qelmediatypes::PixelFormat: the 4-byte DevicePixelFormat, 0 for 16-bit components
//                    (half floats), 1 otherwise
//   scalar           bool (as a 4-byte 0 or 1), a 4-byte int, unsigned int or float, an 8-byte
//                    two-component or 16-byte four-component vector: by value, aligned to its size
//   LocalMemory{n}   n bytes of work-group memory: SetSharedSize on CUDA, OpenCL and Metal, skipped elsewhere
//   OpenCLOnly{v}    v bound as its own kind on OpenCL, Metal and DirectX (whose kernels are built from the
//                    OpenCL sources), skipped elsewhere
// Binding stops at the first negative result, which is then the launch's result; nothing is launched.
//
// The caller holds the device's exclusive access around the launch.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>

#include <array>
#include <type_traits>

namespace KR {

// Work-group memory of a launch, in bytes.
struct LocalMemory {
    u32 mBytes;
};

// An argument that the CUDA kernels of a module do not declare: they carry it in their names or globals.
template <class T>
struct OpenCLOnly {
    T mValue;
};

template <class T>
OpenCLOnly(T) -> OpenCLOnly<T>;

// The state of one BindKernelArguments call.
struct BindingContext {
    ComputeCommandPtr const& mCommand; // may be empty: then nothing is bound
    DeviceFramework mFramework;
    void* mKernel;
    i32 mResult = kResult_Success;
};

namespace detail {

template <class T>
struct IsSharedPointer : std::false_type {
};
template <class T>
struct IsSharedPointer<boost::shared_ptr<T>> : std::true_type {
};

template <class T>
struct IsOpenCLOnly : std::false_type {
};
template <class T>
struct IsOpenCLOnly<OpenCLOnly<T>> : std::true_type {
};

template <class T>
constexpr bool kIsBuffer = std::is_pointer_v<T> || std::is_null_pointer_v<T>;
template <class T>
constexpr bool kIsSharedResource = IsSharedPointer<T>::value || std::is_same_v<T, Texture>;
template <class T>
constexpr bool kIsScalar =
    !kIsBuffer<T> && !kIsSharedResource<T> && !IsOpenCLOnly<T>::value &&
    !std::is_same_v<T, qelmediatypes::PixelFormat> && !std::is_same_v<T, LocalMemory> && !std::is_same_v<T, bool>;

template <class T>
constexpr void CheckScalar()
{
    static_assert(std::is_trivially_copyable_v<T>, "a kernel argument must be a buffer, a resource or a value");
    static_assert(std::is_class_v<T> ? (sizeof(T) == 4 || sizeof(T) == 8 || sizeof(T) == 16) : sizeof(T) == 4,
                  "kernel values are 4-byte numbers, or vectors of 8 or 16 bytes");
}

// The bytes an argument takes in the constant block: pixel formats, bools and values only.
template <class T>
constexpr u64 ConstantBytes()
{
    if constexpr (std::is_same_v<T, qelmediatypes::PixelFormat> || std::is_same_v<T, bool>) {
        return 4;
    } else if constexpr (IsOpenCLOnly<T>::value) {
        return ConstantBytes<decltype(T::mValue)>();
    } else if constexpr (kIsScalar<T>) {
        CheckScalar<T>();
        return sizeof(T);
    } else {
        return 0;
    }
}

constexpr u64 AppendConstant(u64 inOffset, u64 inBytes)
{
    return inBytes == 0 ? inOffset : (inOffset + inBytes - 1) / inBytes * inBytes + inBytes;
}

constexpr bool TakesResourcesByHandle(DeviceFramework inFramework)
{
    return inFramework == kDeviceFramework_Metal || inFramework == kDeviceFramework_Vulkan ||
           inFramework == kDeviceFramework_DirectX;
}

template <class T>
i32 SetValue(ComputeCommand& ioCommand, T const& inValue)
{
    return ioCommand.SetArgument(&inValue, sizeof(T), sizeof(T));
}

template <class T>
i32 BindResource(BindingContext const& inContext, boost::shared_ptr<T> const& inResource)
{
    if (TakesResourcesByHandle(inContext.mFramework))
        return inContext.mCommand->SetSharedResource(inResource);
    // A texture reaches CUDA and OpenCL kernels as its framework object (on OpenCL the image itself).
    void const* object = inResource.get();
    if constexpr (std::is_base_of_v<TextureImpl, T>)
        object = inResource ? inResource->GetPlatformHandle() : nullptr;
    return SetValue(*inContext.mCommand, object);
}

template <class T>
i32 Bind(BindingContext const& inContext, T const& inArgument)
{
    ComputeCommand& command = *inContext.mCommand;
    bool const byHandle = TakesResourcesByHandle(inContext.mFramework);
    if constexpr (kIsBuffer<T>) {
        void* const buffer = const_cast<void*>(static_cast<void const*>(inArgument));
        return byHandle ? command.SetBuffer(buffer, 0) : SetValue(command, buffer);
    } else if constexpr (std::is_same_v<T, Texture>) {
        return BindResource(inContext, inArgument.mImpl);
    } else if constexpr (IsSharedPointer<T>::value) {
        return BindResource(inContext, inArgument);
    } else if constexpr (std::is_same_v<T, qelmediatypes::PixelFormat>) {
        return SetValue(command, static_cast<i32>(ToDevicePixelFormat(inArgument)));
    } else if constexpr (std::is_same_v<T, bool>) {
        return SetValue(command, static_cast<i32>(inArgument ? 1 : 0));
    } else if constexpr (std::is_same_v<T, LocalMemory>) {
        bool const declared = !byHandle || inContext.mFramework == kDeviceFramework_Metal;
        return declared ? command.SetSharedSize(inArgument.mBytes) : inContext.mResult;
    } else if constexpr (IsOpenCLOnly<T>::value) {
        bool const declared = inContext.mFramework == kDeviceFramework_OpenCL ||
                              inContext.mFramework == kDeviceFramework_Metal ||
                              inContext.mFramework == kDeviceFramework_DirectX;
        return declared ? Bind(inContext, inArgument.mValue) : inContext.mResult;
    } else {
        CheckScalar<T>();
        return SetValue(command, inArgument);
    }
}

} // namespace detail

// The constant-block bytes of a pack: its pixel formats, bools and values laid out in order, each at
// the next multiple of its own size. Direct3D 12 sizes the launch's constant block from it.
template <class... Args>
constexpr u64 ScalarByteCount()
{
    u64 offset = 0;
    ((offset = detail::AppendConstant(offset, detail::ConstantBytes<Args>())), ...);
    return offset;
}

// Binds one argument unless an earlier one failed or there is no command; stores the call's result.
template <class T>
void BindKernelArgument(BindingContext& ioContext, T const& inArgument)
{
    if (ioContext.mResult < 0 || !ioContext.mCommand)
        return;
    ioContext.mResult = detail::Bind(ioContext, inArgument);
}

// Binds the arguments in order and commits them; the first negative result, or the commit's.
template <class... Args>
i32 BindKernelArguments(DevicePtr inDevice, void* inKernel, ComputeCommandPtr inCommand, Args const&... inArgs)
{
    BindingContext context{inCommand, inDevice->mFramework, inKernel};
    (BindKernelArgument(context, inArgs), ...);
    if (context.mResult >= 0 && inCommand)
        context.mResult = inCommand->CommitArguments();
    return context.mResult;
}

// One two-dimensional launch on the device's default queue, without an event: the first negative
// binding result, or the queue's. A device without a queue, or a queue that gives no compute command,
// launches nothing and fails.
template <class... Args>
i32 LaunchKernel2D(DevicePtr const& inDevice, void* inKernel, std::array<u32, 2> const& inGroups,
                   std::array<u32, 2> const& inLocalSize, Args const&... inArgs)
{
    CommandQueuePtr const queue = inDevice->mDefaultCommandQueue;
    if (!queue)
        return kResult_Failure;
    ComputeCommandPtr const command = queue->GetComputeCommand(inKernel, ScalarByteCount<Args...>());
    if (!command)
        return kResult_Failure;
    i32 const result = BindKernelArguments(inDevice, inKernel, command, inArgs...);
    if (result < 0)
        return result;
    return queue->LaunchKernel(inKernel, static_cast<i32>(inGroups[0]), static_cast<i32>(inGroups[1]),
                               static_cast<i32>(inLocalSize[0]), static_cast<i32>(inLocalSize[1]), nullptr);
}

// The same with three-dimensional sizes, of which z is ignored; inCompletion is not called.
template <class... Args>
i32 LaunchKernel(DevicePtr const& inDevice, void* inKernel, void (*inCompletion)(), std::array<u32, 3> const& inGroups,
                 std::array<u32, 3> const& inLocalSize, Args const&... inArgs)
{
    (void)inCompletion;
    return LaunchKernel2D(inDevice, inKernel, {inGroups[0], inGroups[1]}, {inLocalSize[0], inLocalSize[1]}, inArgs...);
}

// The local size of a launch: 1 x 1 on Metal and DirectX; otherwise 64 x 1 on AMD and on an OpenCL CPU
// device of vendor Unknown, 16 x 16 on NVIDIA, Adreno and Mali, and 1 x 1 on every other vendor. z is 1.
std::array<u32, 3> GetDefaultLocalSize(DevicePtr const& inDevice);

} // namespace KR
