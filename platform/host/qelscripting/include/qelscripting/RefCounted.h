#pragma once
// The counted base of the scripting library's objects, held by boost::intrusive_ptr. The core library's
// RefCountedObject template counts COM interfaces from 1; these objects start at 0, as intrusive handles
// expect, so the scripting library keeps a base of its own.

#include <qelcore/Export.h>

#include <atomic>
#include <cstdint>

namespace qelscripting {

class QEL_EXPORT RefCountedInterface {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    virtual ~RefCountedInterface();
};

// The count is 0 after construction; the Release that takes it to 0 deletes the object, once.
class QEL_EXPORT RefCountedObject : public virtual RefCountedInterface {
public:
    void AddRef() override;
    void Release() override;

protected:
    RefCountedObject() = default;
    RefCountedObject(RefCountedObject const&) = delete;
    RefCountedObject& operator=(RefCountedObject const&) = delete;
    ~RefCountedObject() override;

private:
    std::atomic<std::uint32_t> mCount{0};
    std::atomic<bool> mDestroying{false};
};

inline void intrusive_ptr_add_ref(RefCountedInterface* inObject) { inObject->AddRef(); }
inline void intrusive_ptr_release(RefCountedInterface* inObject) { inObject->Release(); }

} // namespace qelscripting
