// SSG file objects: files of this system standing for files on the board's SSD. A transfer is a command
// of the queue like any other: its file part runs later, on the layer's thread (SSGWorker.cpp), and the
// buffer part waits for it, or it for the buffer part.

#include "Interop.h"
#include "Personas.h"
#include "SSGWorker.h"

#include <boost/locale/encoding_utf.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <set>

using namespace KorrinOpenCLLayer;

struct _cl_file_amd {
    cl_context mContext;
    cl_file_flags_amd mFlags;
    int mDescriptor;
    std::string mPath;
    cl_uint mReferences = 1; // under the table's mutex
};

namespace {

struct FileTable {
    std::mutex mMutex; // guards mLive and every object's mReferences
    std::set<cl_file_amd> mLive;

    ~FileTable()
    {
        for (cl_file_amd const file : mLive)
            Report("leak: SSG file object of '" + file->mPath + "' still alive at exit with " +
                   std::to_string(file->mReferences) + " references");
    }
};

FileTable& GetFiles()
{
    static FileTable sFiles;
    return sFiles;
}

// Takes a reference of a live file object, for the caller or for a transfer under way.
cl_file_amd Retained(cl_file_amd inFile)
{
    FileTable& files = GetFiles();
    std::lock_guard<std::mutex> lock(files.mMutex);
    if (!files.mLive.count(inFile))
        return nullptr;
    ++inFile->mReferences;
    return inFile;
}

cl_int Release(cl_file_amd inFile)
{
    FileTable& files = GetFiles();
    std::unique_lock<std::mutex> lock(files.mMutex);
    if (!files.mLive.count(inFile))
        return CL_INVALID_VALUE;
    if (--inFile->mReferences > 0)
        return CL_SUCCESS;
    files.mLive.erase(inFile);
    lock.unlock();
    close(inFile->mDescriptor);
    delete inFile;
    return CL_SUCCESS;
}

cl_ulong FileSize(cl_file_amd inFile)
{
    struct stat status {};
    return fstat(inFile->mDescriptor, &status) == 0 ? static_cast<cl_ulong>(status.st_size) : 0;
}

cl_file_amd CreateFileObject(cl_context inContext, cl_file_flags_amd inFlags, wchar_t const* inFileName,
                             cl_int* outError)
{
    if (Failing("clCreateSsgFileObjectAMD"))
        return Refuse<cl_file_amd>(CL_OUT_OF_RESOURCES, outError);
    if (!OffersSSG(PlatformOfContext(inContext)))
        return Refuse<cl_file_amd>(CL_INVALID_CONTEXT, outError);
    if (inFlags < KORRIN_OPENCL_LAYER_FILE_READ ||
        inFlags > (KORRIN_OPENCL_LAYER_FILE_READ | KORRIN_OPENCL_LAYER_FILE_WRITE) || !inFileName)
        return Refuse<cl_file_amd>(CL_INVALID_VALUE, outError);
    std::string const path = boost::locale::conv::utf_to_utf<char>(inFileName);
    struct stat status {};
    bool const writes = (inFlags & KORRIN_OPENCL_LAYER_FILE_WRITE) != 0;
    int const descriptor = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                               ? open(path.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC)
                               : -1;
    if (descriptor < 0)
        return Refuse<cl_file_amd>(CL_INVALID_VALUE, outError);
    auto* const file = new _cl_file_amd{inContext, inFlags, descriptor, path};
    FileTable& files = GetFiles();
    std::lock_guard<std::mutex> lock(files.mMutex);
    files.mLive.insert(file);
    Succeed(outError);
    return file;
}

cl_int GetFileObjectInfo(cl_file_amd inFile, cl_file_info_amd inName, size_t inSize, void* outValue, size_t* outSize)
{
    if (Failing("clGetSsgFileObjectInfoAMD"))
        return CL_OUT_OF_RESOURCES;
    cl_file_amd const file = Retained(inFile);
    if (!file)
        return CL_INVALID_VALUE;
    cl_int result = CL_INVALID_VALUE;
    if (inName == KORRIN_OPENCL_LAYER_FILE_SIZE) {
        result = AnswerValue(FileSize(file), inSize, outValue, outSize);
    } else if (inName == KORRIN_OPENCL_LAYER_FILE_REFERENCE_COUNT) {
        std::lock_guard<std::mutex> lock(GetFiles().mMutex);
        result = AnswerValue(cl_uint{file->mReferences - 1}, inSize, outValue, outSize);
    }
    Release(file);
    return result;
}

cl_int RetainFileObject(cl_file_amd inFile)
{
    if (Failing("clRetainSsgFileObjectAMD"))
        return CL_OUT_OF_RESOURCES;
    return Retained(inFile) ? CL_SUCCESS : CL_INVALID_VALUE;
}

cl_int ReleaseFileObject(cl_file_amd inFile)
{
    if (Failing("clReleaseSsgFileObjectAMD"))
        return CL_OUT_OF_RESOURCES;
    return Release(inFile);
}

// The checks both directions make. When they pass, the transfer holds a reference of the file object
// and knows its context and descriptor.
cl_int CheckTransfer(Transfer& ioTransfer, cl_file_amd inFile, bool inWrites)
{
    if (Real().clGetCommandQueueInfo(ioTransfer.mQueue, CL_QUEUE_CONTEXT, sizeof(ioTransfer.mContext),
                                     &ioTransfer.mContext, nullptr) != CL_SUCCESS)
        return CL_INVALID_COMMAND_QUEUE;
    size_t bufferBytes = 0;
    if (Real().clGetMemObjectInfo(ioTransfer.mBuffer, CL_MEM_SIZE, sizeof(bufferBytes), &bufferBytes, nullptr) !=
        CL_SUCCESS)
        return CL_INVALID_MEM_OBJECT;
    cl_file_amd const file = Retained(inFile);
    if (!file)
        return CL_INVALID_VALUE;
    bool const inBuffer = ioTransfer.mBytes > 0 && ioTransfer.mBufferOffset + ioTransfer.mBytes <= bufferBytes;
    bool const inFileRange = inWrites || ioTransfer.mFileOffset + ioTransfer.mBytes <= FileSize(file);
    cl_int const result = file->mContext != ioTransfer.mContext                          ? CL_INVALID_CONTEXT
                          : inWrites && !(file->mFlags & KORRIN_OPENCL_LAYER_FILE_WRITE) ? CL_INVALID_OPERATION
                          : !inBuffer || !inFileRange                                    ? CL_INVALID_VALUE
                                                                                         : CL_SUCCESS;
    ioTransfer.mDescriptor = file->mDescriptor;
    if (result != CL_SUCCESS)
        Release(file);
    return result;
}

cl_int EnqueueRead(cl_command_queue inQueue, cl_mem inBuffer, cl_bool inBlocking, size_t inBufferOffset, size_t inBytes,
                   cl_file_amd inFile, size_t inFileOffset, cl_uint inWaitCount, cl_event const* inWaitList,
                   cl_event* outEvent)
{
    if (Failing("clEnqueueReadSsgFileAMD"))
        return CL_OUT_OF_RESOURCES;
    Transfer transfer{inQueue, nullptr,      inBuffer,    inBlocking, inBufferOffset, inBytes,
                      -1,      inFileOffset, inWaitCount, inWaitList, outEvent};
    if (cl_int const result = CheckTransfer(transfer, inFile, false); result != CL_SUCCESS)
        return result;
    return EnqueueFileToBuffer(transfer, [inFile] { Release(inFile); });
}

cl_int EnqueueWrite(cl_command_queue inQueue, cl_mem inBuffer, cl_bool inBlocking, size_t inBufferOffset,
                    size_t inBytes, cl_file_amd inFile, size_t inFileOffset, cl_uint inWaitCount,
                    cl_event const* inWaitList, cl_event* outEvent)
{
    if (Failing("clEnqueueWriteSsgFileAMD"))
        return CL_OUT_OF_RESOURCES;
    Transfer transfer{inQueue, nullptr,      inBuffer,    inBlocking, inBufferOffset, inBytes,
                      -1,      inFileOffset, inWaitCount, inWaitList, outEvent};
    if (cl_int const result = CheckTransfer(transfer, inFile, true); result != CL_SUCCESS)
        return result;
    return EnqueueBufferToFile(transfer, [inFile] { Release(inFile); });
}

} // namespace

void* KorrinOpenCLLayer::FindSSGFunction(char const* inName)
{
    static std::pair<char const*, void*> const kFunctions[] = {
        {"clCreateSsgFileObjectAMD", reinterpret_cast<void*>(&CreateFileObject)},
        {"clGetSsgFileObjectInfoAMD", reinterpret_cast<void*>(&GetFileObjectInfo)},
        {"clRetainSsgFileObjectAMD", reinterpret_cast<void*>(&RetainFileObject)},
        {"clReleaseSsgFileObjectAMD", reinterpret_cast<void*>(&ReleaseFileObject)},
        {"clEnqueueReadSsgFileAMD", reinterpret_cast<void*>(&EnqueueRead)},
        {"clEnqueueWriteSsgFileAMD", reinterpret_cast<void*>(&EnqueueWrite)},
    };
    for (auto const& [name, function] : kFunctions)
        if (std::string_view(name) == inName)
            return function;
    return nullptr;
}
