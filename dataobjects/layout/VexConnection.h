#pragma once

#include "Connection.h"
#include "LayoutApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel {

enum ShareMode : int32_t { vexModeShareExclusive = 12, vexModeUnknown = 0, vexModeReadWrite = 3 };

// Opens databases and carries the library's shared state (the process's
// ConnectionRegistry). An object holds nothing of its own: a value written
// through one instance is read through any other.
class VEXDATA_API VexConnection {
public:
    // Opens a new connection; the caller owns it and no slot changes. Any
    // failure raises 0x800403E8 with the underlying description.
    std::shared_ptr<Connection> Connect(const std::string& strConnectionString, int32_t iShareMode,
                                        int16_t iConnectionTimeOut, int16_t iCommandTimeOut);
    // Closes the registry connection when it is open and empties its slot.
    void Disconnect();
    // Transactions on the registry connection.
    void BeginTrans();
    void CommitTrans();
    void RollBackTrans();

    std::string ApplicationName() const;
    void setApplicationName(const std::string& name);
    std::string User() const;
    void setUser(const std::string& user);

    // Connection slots: a read of an empty slot yields a new unopened
    // connection that stays there; writing nullptr empties the slot.
    std::shared_ptr<Connection> Control();
    void setControl(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> Registry();
    void setRegistry(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> Catval();
    void setCatval(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> Edits();
    void setEdits(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> Inprocess();
    void setInprocess(std::shared_ptr<Connection> c);
    std::shared_ptr<Connection> Track();
    void setTrack(std::shared_ptr<Connection> c);

    void setPreserveRecordsets(bool preserve);
    void DataAccessType(const std::string& strType);
};

} // namespace quarnel
