/*
 * Replays the commands of a submitted list in recorded order against the state, last write and
 * last reads kept in each resource, and reports what does not match. CheckList runs one Checker
 * per list, and what it leaves in the resources and the SubmissionOrder is the starting point of
 * the next. Commands that name released objects, lack a needed state or bind wrong descriptors are
 * dropped; the others go into the Execution with their descriptors and references to what they
 * use. A fault of ordering alone is reported but does not drop the command. Callers need the
 * submission lock, since this shared state has no lock here.
 */
#include "ListChecks.h"

#include <string>
#include <vector>

namespace KorrinD3D12 {
namespace {

std::string StateText(uint32_t inState) { return HexResult(static_cast<HRESULT>(inState)); }

std::string CommandName(Command::Type inType)
{
    return inType == Command::kDispatch     ? "dispatch"
           : inType == Command::kTransition ? "transition"
           : inType == Command::kUavBarrier ? "barrier"
                                            : "copy";
}

class Checker {
public:
    Checker(Execution& ioExecution, std::string inWhere, SubmissionOrder& ioOrder)
        : mExecution(ioExecution), mWhere(std::move(inWhere)), mOrder(ioOrder)
    {
    }

    void Check(Command const& inCommand)
    {
        // Advances for dropped commands too, so the number in a message is the command's place in
        // the list.
        ++mIndex;
        // Null members pass. The first released object ends the check, so one command gives one
        // such message, and a dropped transition does not change the state.
        if (!Live(inCommand.mResource) || !Live(inCommand.mOther) || !Live(inCommand.mPipeline))
            return;
        switch (inCommand.mType) {
        case Command::kTransition:
            if (inCommand.mResource->mState != inCommand.mBefore)
                Fault("the transition of " + inCommand.mResource->Label() + " says it is in state " +
                      StateText(inCommand.mBefore) + ", but it is in " + StateText(inCommand.mResource->mState));
            // Taken even after a mismatch, so a wrong state before is reported once and later
            // commands are checked against the state after.
            inCommand.mResource->mState = inCommand.mAfter;
            // Has to come before Access, which would otherwise report the transition itself as an
            // unordered use of this submission's write.
            Order(inCommand.mResource); // the transition orders what this queue wrote; not what another did
            Access(inCommand, inCommand.mResource, "transitions");
            Overwrite(inCommand, inCommand.mResource, "transitions");
            Keep(inCommand, {});
            break;
        case Command::kUavBarrier:
            // A barrier without a resource covers everything, so it orders each resource the
            // submission has noted as written.
            if (inCommand.mResource)
                Order(inCommand.mResource);
            else
                for (std::shared_ptr<ResourceCore> const& resource : mOrder.mUnordered)
                    Order(resource);
            Keep(inCommand, {});
            break;
        case Command::kCopyBuffer:
            // The single & evaluates both sides, so a copy with two wrong states reports both.
            if (Needs(inCommand.mResource, D3D12_RESOURCE_STATE_COPY_SOURCE, "copy source") &
                Needs(inCommand.mOther, D3D12_RESOURCE_STATE_COPY_DEST, "copy destination"))
                KeepCopy(inCommand, inCommand.mResource, inCommand.mOther);
            break;
        // Here mResource is the destination and mOther the source, the reverse of the other
        // copies, so KeepCopy gets them swapped.
        case Command::kCopyToTexture:
            if (Needs(inCommand.mResource, D3D12_RESOURCE_STATE_COPY_DEST, "copy destination") &
                Needs(inCommand.mOther, D3D12_RESOURCE_STATE_COPY_SOURCE, "copy source"))
                KeepCopy(inCommand, inCommand.mOther, inCommand.mResource);
            break;
        case Command::kCopyToBuffer:
            if (Needs(inCommand.mResource, D3D12_RESOURCE_STATE_COPY_SOURCE, "copy source") &
                Needs(inCommand.mOther, D3D12_RESOURCE_STATE_COPY_DEST, "copy destination"))
                KeepCopy(inCommand, inCommand.mResource, inCommand.mOther);
            break;
        case Command::kDispatch:
            CheckDispatch(inCommand);
            break;
        }
    }

private:
    std::string Describe(Command const& inCommand) const
    {
        return CommandName(inCommand.mType) + " " + std::to_string(mIndex) + " of " + mExecution.mList->Label();
    }

    // Reports a use of inResource that nothing orders after its last write.
    void Access(Command const& inCommand, std::shared_ptr<ResourceCore> const& inResource, char const* inUse,
                bool inCopyWrite = false)
    {
        LastWrite& last = inResource->mLastWrite;
        // Nothing has written the resource yet, so there is nothing to be ordered after.
        if (!last.mQueue)
            return;
        std::shared_ptr<QueueOrder> const& queue = mOrder.mQueue;
        if (last.mQueue == queue) {
            // On one queue only a write of the current submission can clash: one from submission 4
            // with no barrier since is a fault during submission 4, but not during 5. A copy that
            // writes after a copy is let through as well.
            if (!last.mUnordered || last.mSubmission != queue->mSubmissions || (inCopyWrite && last.mByCopy))
                return;
            Fault(Describe(inCommand) + " " + inUse + " " + inResource->Label() + ", which " + last.mBy +
                  " wrote, with no UAV barrier or transition of it between them");
            // Clears the hazard after its report, so further uses do not repeat the message.
            last.mUnordered = false;
            return;
        }
        auto const known = queue->mKnown.find(last.mQueue->mId);
        // A write in submission 7 of the other queue needs a known value of 7 or more; 6 is a
        // fault, and so is no entry at all. While mCertain is false, nothing is reported across
        // queues.
        if (!mOrder.mCertain || (known != queue->mKnown.end() && known->second >= last.mSubmission))
            return;
        Fault(Describe(inCommand) + " " + inUse + " " + inResource->Label() + ", which " + last.mBy + " wrote on " +
              last.mQueue->mName + "; this queue has waited for no fence value that queue signalled after it");
        // Forgets the write so that it is reported once. The message is already built from its
        // fields by then.
        last = {};
    }

    // Keeps one entry per queue, the newest: whoever has waited for a later submission of a queue
    // has also waited for its earlier ones.
    void Read(Command const& inCommand, std::shared_ptr<ResourceCore> const& inResource)
    {
        for (LastRead& read : inResource->mLastReads) {
            if (read.mQueue == mOrder.mQueue) {
                read = {mOrder.mQueue, mOrder.mQueue->mSubmissions, Describe(inCommand)};
                return;
            }
        }
        inResource->mLastReads.push_back({mOrder.mQueue, mOrder.mQueue->mSubmissions, Describe(inCommand)});
    }

    // Reports a write or transition of inResource that a read of it on another queue is not ordered before.
    void Overwrite(Command const& inCommand, std::shared_ptr<ResourceCore> const& inResource, char const* inUse)
    {
        std::shared_ptr<QueueOrder> const& queue = mOrder.mQueue;
        for (LastRead const& read : inResource->mLastReads) {
            auto const known = queue->mKnown.find(read.mQueue ? read.mQueue->mId : 0);
            // Reads on this queue are passed over; only those of other queues need a fence.
            if (read.mQueue == queue || !mOrder.mCertain ||
                (known != queue->mKnown.end() && known->second >= read.mSubmission))
                continue;
            Fault(Describe(inCommand) + " " + inUse + " " + inResource->Label() + ", which " + read.mBy + " read on " +
                  read.mQueue->mName + "; this queue has waited for no fence value that queue signalled after it");
        }
        // Reads of other queues go, whether they were ordered, reported or not judged, so each is
        // weighed against one write or transition only. Those of this queue stay for other queues
        // to check.
        std::erase_if(inResource->mLastReads, [&](LastRead const& inRead) { return inRead.mQueue != queue; });
    }

    // The write counts as unordered until Order clears it. The resource also joins mUnordered,
    // where a barrier without a resource looks for it.
    void Wrote(Command const& inCommand, std::shared_ptr<ResourceCore> const& inResource)
    {
        inResource->mLastWrite = {mOrder.mQueue, mOrder.mQueue->mSubmissions, true,
                                  inCommand.mType != Command::kDispatch, Describe(inCommand)};
        mOrder.mUnordered.push_back(inResource);
    }

    // A barrier of inResource on this queue: what this submission wrote of it is ordered before what follows.
    void Order(std::shared_ptr<ResourceCore> const& inResource)
    {
        // A write by another queue is left as it is: a barrier here does not order it, only a
        // fence does.
        if (inResource->mLastWrite.mQueue == mOrder.mQueue)
            inResource->mLastWrite.mUnordered = false;
    }

    void KeepCopy(Command const& inCommand, std::shared_ptr<ResourceCore> const& inSource,
                  std::shared_ptr<ResourceCore> const& inDest)
    {
        // Both accesses are checked before Wrote. After it, a copy within one buffer would find
        // its own write and report its source as unordered.
        Access(inCommand, inSource, "reads");
        Access(inCommand, inDest, "writes", true);
        Read(inCommand, inSource);
        Overwrite(inCommand, inDest, "writes");
        Wrote(inCommand, inDest);
        Keep(inCommand, {});
    }

    void Fault(std::string const& inText) { Report(mWhere + inText); }

    template <class Core>
    bool Live(std::shared_ptr<Core> const& inCore)
    {
        // A released object still has its core here, held by the command, which is how its label
        // can be named. Null counts as live, since many commands leave members unset.
        if (inCore && inCore->mReleased) {
            Fault("a command names " + inCore->Label() + ", which was released");
            return false;
        }
        return true;
    }

    // Holds a shared reference in the Execution, so the core lives at least as long as that entry.
    void Use(std::shared_ptr<Tracked> inCore)
    {
        if (inCore)
            mExecution.mUses.push_back(std::move(inCore));
    }

    bool Needs(std::shared_ptr<ResourceCore> const& inResource, uint32_t inState, char const* inRole)
    {
        // All bits of inState must be set, and others may be: a resource in GENERIC_READ (0xAC3)
        // passes as a copy source (0x800).
        if ((inResource->mState & inState) == inState)
            return true;
        Fault(inResource->Label() + " is the " + inRole + " in state " + StateText(inResource->mState) +
              ", which lacks " + StateText(inState));
        return false;
    }

    void Keep(Command const& inCommand, std::vector<Descriptor> inDescriptors)
    {
        // mCommands and mDescriptors grow together, so one index fits both, even for a command
        // with no descriptors. The command is stored by address, so the list's commands must stay
        // in place while the Execution uses them.
        mExecution.mCommands.push_back(&inCommand);
        mExecution.mDescriptors.push_back(std::move(inDescriptors));
        Use(inCommand.mResource);
        Use(inCommand.mOther);
        Use(inCommand.mPipeline);
        for (auto const& [heap, first] : inCommand.mTables)
            Use(heap);
        for (Descriptor const& descriptor : mExecution.mDescriptors.back())
            Use(descriptor.mResource);
    }

    // Works in stages: objects, then bindings and states, then ordering. A fault in the first two
    // returns before any read or write is recorded.
    void CheckDispatch(Command const& inCommand)
    {
        PipelineCore const& pipeline = *inCommand.mPipeline;
        std::vector<Descriptor> descriptors;
        bool good = Live(pipeline.mRootSignature);
        // Live stands first so that it runs for every heap, even after one has failed.
        for (auto const& [heap, first] : inCommand.mTables)
            good = Live(heap) && good;
        if (!good)
            return;
        for (BindingPlace const& place : pipeline.mPlaces) {
            if (place.mSource != BindingPlace::kTable) {
                // The empty entry keeps descriptors[i] in step with mPlaces[i], which the loops
                // below rely on.
                descriptors.emplace_back(); // root constants and static samplers are in the command
                continue;
            }
            auto const& [heap, first] = inCommand.mTables[place.mParameter];
            std::string const where = "register " + std::to_string(place.mBinding.mBinding) + " of space " +
                                      std::to_string(place.mBinding.mSet) + " ('" + place.mBinding.mName + "'), slot " +
                                      std::to_string(place.mSlot) + " of the table at root parameter " +
                                      std::to_string(place.mParameter);
            // The sum is made in 64 bits so that a large first cannot wrap. A table starting at 10
            // in a heap of 16 reaches the end at slot 6, as 10 + 6 = 16. A bad slot is skipped,
            // not returned on, so one dispatch reports all of them.
            if (uint64_t{first} + place.mSlot >= heap->mDesc.NumDescriptors) {
                Fault("the descriptor table does not match the root signature: " + where + " lies past the end of " +
                      heap->Label());
                good = false;
                continue;
            }
            Descriptor descriptor = heap->At(first + place.mSlot);
            if (descriptor.mKind != place.mKind) {
                Fault("the descriptor table does not match the root signature: " + where + " holds " +
                      KindName(descriptor.mKind) + ", where the root signature has a " + KindName(place.mKind));
                good = false;
                continue;
            }
            if (!Live(descriptor.mResource)) {
                good = false;
                continue;
            }
            bool const readsImage = place.mBinding.mKind == ShaderBinding::kSampledImage ||
                                    place.mBinding.mKind == ShaderBinding::kStorageImage;
            // Equal means mismatch: an image is wanted and the resource is a buffer, or a buffer
            // is wanted and it is not.
            if (readsImage == descriptor.mResource->IsBuffer()) {
                Fault("the descriptor table does not match the shader: " + where + " holds a view of " +
                      descriptor.mResource->Label() + ", where the shader has a " +
                      (readsImage ? "texture" : "buffer"));
                good = false;
                continue;
            }
            uint32_t const needed = place.mKind == Descriptor::kUnorderedAccess ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS
                                    : place.mKind == Descriptor::kShaderResource
                                        ? D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE
                                        : D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
            good = Needs(descriptor.mResource, needed, "resource of a dispatch") && good;
            descriptors.push_back(std::move(descriptor));
        }
        // Past this point no place was skipped, so descriptors and mPlaces have the same length.
        if (!good)
            return;
        // All accesses are checked before any write is recorded. In a single loop, a resource
        // bound at two places would clash with the write of this same dispatch.
        for (size_t i = 0; i < descriptors.size(); ++i)
            if (descriptors[i].mResource)
                Access(inCommand, descriptors[i].mResource,
                       pipeline.mPlaces[i].mKind == Descriptor::kUnorderedAccess ? "reads or writes" : "reads");
        for (size_t i = 0; i < descriptors.size(); ++i) {
            if (!descriptors[i].mResource)
                continue;
            Read(inCommand, descriptors[i].mResource);
            // Only a binding the shader writes counts as a write; an unordered access view that is
            // merely read needs no barrier after it.
            if (pipeline.mPlaces[i].mBinding.mWritten) {
                Overwrite(inCommand, descriptors[i].mResource, "writes");
                Wrote(inCommand, descriptors[i].mResource);
            }
        }
        Keep(inCommand, std::move(descriptors));
    }

    Execution& mExecution;
    std::string mWhere;
    SubmissionOrder& mOrder;
    size_t mIndex = 0; // of the command checked, from 1
};

} // namespace

// A new Checker for each list starts the command numbers at 1 again, while ioOrder carries on from
// list to list.
void CheckList(Execution& ioExecution, std::string const& inWhere, SubmissionOrder& ioOrder)
{
    Checker checker(ioExecution, inWhere, ioOrder);
    for (Command const& command : ioExecution.mList->mCommands)
        checker.Check(command);
}

} // namespace KorrinD3D12
