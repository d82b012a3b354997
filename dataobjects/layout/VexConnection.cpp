/*
 * Opens connections and passes the shared connections, user and settings through to the registry
 * that connectionRegistry() returns. Connect leaves that registry alone: a caller has to store the
 * new connection with one of the slot setters before Disconnect or the transaction calls can act
 * on it.
 */
#include "VexConnection.h"

#include "ComError.h"
#include "ConnectionRegistry.h"

namespace quarnel {

std::shared_ptr<Connection> VexConnection::Connect(const std::string& strConnectionString, int32_t iShareMode,
                                                    int16_t iConnectionTimeOut, int16_t iCommandTimeOut)
{
    try {
        // The string, timeouts and mode are set first so that open already runs with them.
        auto c = Connection::create();
        c->setConnectionString(strConnectionString);
        c->setConnectionTimeout(iConnectionTimeOut);
        c->setCommandTimeout(iCommandTimeOut);
        c->setMode(iShareMode);
        c->open("", "");
        return c;
    } catch (const std::exception& e) {
        // Only the description survives the rethrow; the number of the original error is replaced.
        // A ComError gives its own description, any other exception its what() text.
        const auto* ce = dynamic_cast<const ComError*>(&e);
        throw ComError(comObjectError(1000), "VexObjects.VexConnecion.Connect", ce ? ce->description() : e.what());
    }
}

void VexConnection::Disconnect()
{
    auto& reg = connectionRegistry();
    auto c = reg.slot(ConnectionRegistry::Registry);
    // An empty slot yields an unopened connection rather than null, so the state can be read
    // without a null check. The slot is emptied only after close returns; if close throws, the
    // connection stays in it.
    if (c->state() == adStateOpen) {
        c->close();
        reg.setSlot(ConnectionRegistry::Registry, nullptr);
    }
}

// Each of the three calls looks the slot up again, so the registry connection must not be replaced
// or disconnected between a begin and its commit or rollback.
void VexConnection::BeginTrans() { connectionRegistry().slot(ConnectionRegistry::Registry)->beginTrans(); }
void VexConnection::CommitTrans() { connectionRegistry().slot(ConnectionRegistry::Registry)->commitTrans(); }
void VexConnection::RollBackTrans() { connectionRegistry().slot(ConnectionRegistry::Registry)->rollbackTrans(); }

std::string VexConnection::ApplicationName() const { return connectionRegistry().applicationName; }
void VexConnection::setApplicationName(const std::string& name) { connectionRegistry().applicationName = name; }
std::string VexConnection::User() const { return connectionRegistry().user; }
void VexConnection::setUser(const std::string& user) { connectionRegistry().user = user; }

// Generates the getter and setter of one slot: VEX_SLOT(Track, Track) defines Track() and
// setTrack(). A further slot also needs both declarations in the class.
#define VEX_SLOT(Name, Slot)                                                                                   \
    std::shared_ptr<Connection> VexConnection::Name() { return connectionRegistry().slot(ConnectionRegistry::Slot); } \
    void VexConnection::set##Name(std::shared_ptr<Connection> c)                                                 \
    {                                                                                                          \
        connectionRegistry().setSlot(ConnectionRegistry::Slot, std::move(c));                                  \
    }

VEX_SLOT(Control, Control)
VEX_SLOT(Registry, Registry)
VEX_SLOT(Catval, Catval)
VEX_SLOT(Edits, Edits)
VEX_SLOT(Inprocess, Inprocess)
VEX_SLOT(Track, Track)

#undef VEX_SLOT

void VexConnection::setPreserveRecordsets(bool preserve) { connectionRegistry().preserveRecordsets = preserve; }
// Despite its name this is a setter: it stores the text and returns nothing.
void VexConnection::DataAccessType(const std::string& strType) { connectionRegistry().dataAccessType = strType; }

} // namespace quarnel
