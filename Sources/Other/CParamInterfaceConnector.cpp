// The connectors of the parameter interface: message queues, running messages on the
// ends, the inbox of a client connector.

#include "Other/CParamInterfaceConnector.h"

#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceEnd.h"

#include <algorithm>
#include <new>

namespace zek {

namespace {

// The block comes from the pool allocator with placement new, so plain delete does not fit it; it
// has to go back through deleteMessageBlock.
CDataBuffer* newMessageBlock()
{
    return new (CZekMemAllocator::alloc(sizeof(CDataBuffer))) CDataBuffer();
}

// Undoes newMessageBlock in reverse: the destructor runs first, so that the buffer lets go of what
// it holds, then the block's memory returns to the pool.
void deleteMessageBlock(CDataBuffer* block)
{
    block->~CDataBuffer();
    CZekMemAllocator::free(block);
}

} // namespace

// ---- CParamMessageQueue -----------------------------------------------------------------

CParamMessageQueue::~CParamMessageQueue()
{
    // Starts at mFirst because takeOldest has already freed the blocks in the slots before it;
    // those slots still hold stale pointers.
    for (int i = mFirst; i < mMessages.count(); ++i)
        deleteMessageBlock(mMessages[i]);
}

void CParamMessageQueue::append(CDataBuffer& message)
{
    CDataBuffer* block = newMessageBlock();
    block->takeFrom(message);
    mMessages.add(block);
}

void CParamMessageQueue::appendCopy(const CDataBuffer& message)
{
    CDataBuffer* block = newMessageBlock();
    block->assign(message.data(), message.size());
    mMessages.add(block);
}

// The slot is given up before the bytes move, so count() already excludes the taken message. With
// four messages, the first take leaves mFirst 1 and three waiting, and nothing moves; the second
// leaves mFirst 2 and two waiting, so both pointers are copied to the front and mFirst returns to
// 0.
bool CParamMessageQueue::takeOldest(CDataBuffer& out)
{
    if (count() == 0)
        return false;
    CDataBuffer* oldest = mMessages[mFirst++];
    const int remaining = count();
    if (mFirst >= remaining) {
        // The taken slots outnumber the waiting ones (all of them, when none waits): the
        // waiting ones move to the front, each move paid for by a take before it.
        std::copy(mMessages.begin() + mFirst, mMessages.end(), mMessages.begin());
        mMessages.setCount(remaining);
        mFirst = 0;
    }
    out.takeFrom(*oldest);
    deleteMessageBlock(oldest);
    return true;
}

// ---- CParamInterfaceBaseConnector -------------------------------------------------------

CParamInterfaceBaseConnector::~CParamInterfaceBaseConnector() = default;

// processClientData holds this mutex for a whole command, so a call from another thread waits
// until a running command has ended before the base changes.
void CParamInterfaceBaseConnector::setBase(CParamInterfaceBase* base)
{
    platform::CRecursiveMutexGuard guard(mConnectorMutex);
    mBase = base;
}

CParamInterfaceBase* CParamInterfaceBaseConnector::base()
{
    platform::CRecursiveMutexGuard guard(mConnectorMutex);
    return mBase;
}

CErrorList* CParamInterfaceBaseConnector::processClientData(const uint8_t* data, uint32_t size)
{
    // Held until runMessage returns, which keeps mBase attached while its handler works. The
    // base's message mutex comes second, in the nesting order the header gives.
    platform::CRecursiveMutexGuard connectorGuard(mConnectorMutex);
    if (!mBase)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
    CParamInterfaceEnd& end = mBase->messageEnd();
    platform::CRecursiveMutexGuard messageGuard(end.messageMutex());
    return end.runMessage(data, size);
}

// Takes no lock itself; the caller holds mQueueLock. The size test comes before findOrInsert, so
// an empty message does not create a queue either.
void CParamInterfaceBaseConnector::queueClientData(int32_t clientId, CDataBuffer& message)
{
    if (message.size() == 0)
        return;
    mClientQueues.findOrInsert(clientId)->value.append(message);
}

bool CParamInterfaceBaseConnector::fetchClientData(int32_t clientId, CDataBuffer& out)
{
    // takeOldest leaves out untouched when nothing waits, so it is emptied here to keep old bytes
    // from passing for a message. Doing it before the guard keeps the spin lock short.
    out.setSize(0);
    platform::CSpinLockGuard guard(mQueueLock);
    QueueMap::Node* queue = mClientQueues.find(clientId);
    return queue && queue->value.takeOldest(out);
}

uint32_t CParamInterfaceBaseConnector::getClientDataSize(int32_t clientId)
{
    platform::CSpinLockGuard guard(mQueueLock);
    QueueMap::Node* queue = mClientQueues.find(clientId);
    // A drained queue stays in the map, so finding the node is not enough: at(0) needs a count
    // above 0.
    return queue && queue->value.count() > 0 ? queue->value.at(0).size() : 0;
}

int32_t CParamInterfaceBaseConnector::getClientDataCount(int32_t clientId)
{
    platform::CSpinLockGuard guard(mQueueLock);
    QueueMap::Node* queue = mClientQueues.find(clientId);
    return queue ? queue->value.count() : 0;
}

// ---- CParamInterfaceClientConnector -----------------------------------------------------

CParamInterfaceClientConnector::~CParamInterfaceClientConnector()
{
    delete mInbox;
}

void CParamInterfaceClientConnector::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandler(
        "process-base-data",
        &eventHandler<CParamInterfaceClientConnector, &CParamInterfaceClientConnector::onProcessBaseData>);
}

CErrorList* CParamInterfaceClientConnector::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Comes after CObject::init has succeeded. The proxy event is what queueBaseData raises; its
    // listener entry leads to the handler bound in registerClass.
    listenObject(getFullName(), "process-base-data-proxy", "process-base-data");
    return nullptr;
}

int32_t CParamInterfaceClientConnector::attachClient(CParamInterfaceClient* client)
{
    platform::CRecursiveMutexGuard guard(mConnectorMutex);
    mClient = client;
    return mClientId;
}

// onProcessBaseData holds the same mutex while a batch runs, so a detach from another thread
// returns only after that batch.
void CParamInterfaceClientConnector::detachClient()
{
    platform::CRecursiveMutexGuard guard(mConnectorMutex);
    mClient = nullptr;
}

CParamInterfaceClient* CParamInterfaceClientConnector::client()
{
    platform::CRecursiveMutexGuard guard(mConnectorMutex);
    return mClient;
}

CErrorList* CParamInterfaceClientConnector::pollBaseData()
{
    return nullptr;
}

void CParamInterfaceClientConnector::queueBaseData(CDataBuffer& message)
{
    {
        platform::CSpinLockGuard guard(mInboxLock);
        if (!mInbox)
            mInbox = new CParamMessageQueue();
        mInbox->append(message);
    }
    // Raised after the inbox lock is released, because the handler can run at once in this thread
    // and takes that lock itself, then the connector mutex, which must not be taken under it.
    CErrorList::printAndRelease(runEventBridged("process-base-data-proxy", false));
}

// Swapping the inbox pointer out keeps the spin lock short and gives this call a batch of its own:
// messages queued meanwhile go into a new inbox with their own event. When three messages are
// queued before the first event runs, that event takes all three and the other two find a null
// inbox and return without error.
CErrorList* CParamInterfaceClientConnector::onProcessBaseData()
{
    CParamMessageQueue* batch = nullptr;
    {
        platform::CSpinLockGuard guard(mInboxLock);
        batch = mInbox;
        mInbox = nullptr;
    }
    if (!batch)
        return nullptr;
    CErrorList* error = nullptr;
    {
        platform::CRecursiveMutexGuard connectorGuard(mConnectorMutex);
        if (!mClient) {
            error = ZEK_ERROR_OBJECT(getFullName(),
                                     "@zekstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");
        } else {
            CParamInterfaceEnd& end = mClient->messageEnd();
            platform::CRecursiveMutexGuard messageGuard(end.messageMutex());
            // The error test in the condition ends the batch: if the third of five messages fails,
            // the first two have run and the last two are freed unrun by the delete below.
            for (int i = 0; i < batch->count() && !error; ++i) {
                if (CErrorList* failed = end.runMessage(batch->at(i).data(), batch->at(i).size()))
                    error = ZEK_PASS_ON_OBJECT(failed, getFullName());
            }
        }
    }
    delete batch;
    return error;
}

} // namespace zek
