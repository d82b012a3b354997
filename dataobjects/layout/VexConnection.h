#pragma once

#include "Connection.h"
#include "LayoutApi.h"
#include "Variant.h"

#include <cstdint>
#include <memory>
#include <optional>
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

    // Advisory locks on the registry database, held by User(): a case (a
    // Patients row), an abstract (an Abstracts row) or tables (rows of
    // LOCKMANAGER, named by three-character codes written one after
    // another). Each lock is taken by one conditional write, so two
    // workstations can never both take it; locking with an empty user id is
    // refused. The members tell the user what stands in the way through the
    // message-box service. Of msg only its presence counts.
    bool CaseLockStatus(const std::string& CaseID);
    bool LockAbstract(int32_t AbsID);
    bool LockCase(const std::string& CasID);
    bool UnLockAbstract(int32_t AbsID, const std::optional<Variant>& msg = std::nullopt);
    bool UnlockCase(const std::string& CasID, const std::optional<Variant>& msg = std::nullopt,
                    const std::optional<Variant>& Locktable = std::nullopt);
    // The argument comes back trimmed. All listed tables are checked and
    // marked in one write transaction, or none is.
    bool TablesLocked(std::string& TablesToLock, const std::optional<Variant>& CustomMsg = std::nullopt);
    bool TablesUnlocked(std::string& TablesToUnlock);
};

} // namespace quarnel
