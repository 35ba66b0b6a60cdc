#pragma once
// Blobs: bytes owned by a COM object.
#include "Com.h"

#include <vector>

namespace KorrinD3D12 {

class Blob final : public Object<ID3DBlob> {
public:
    explicit Blob(std::vector<uint8_t> inBytes) : Object("blob", {IID_ID3D10Blob}), mBytes(std::move(inBytes)) {}

    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return mBytes.data(); }
    size_t STDMETHODCALLTYPE GetBufferSize() override { return mBytes.size(); }

private:
    std::vector<uint8_t> mBytes;
};

// A blob of the text, with its terminating NUL, as error blobs are.
ID3DBlob* TextBlob(std::string const& inText);

} // namespace KorrinD3D12
