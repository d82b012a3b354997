/*
 * Tests VexConnection, the front end to a registry of shared connections and names. Connect only
 * opens and returns a connection; it becomes visible to others once a setter puts it in a slot.
 * Disconnect and the transaction calls work on whatever the Registry slot holds. The registry
 * outlives a test, so it has to be reset around each one.
 */
#include "ConnectionRegistry.h"
#include "ControlDbFixture.h"
#include "ErrorMatchers.h"
#include "VexConnection.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quarnel;
using quarnel::test::errorOf;

namespace {

// Clearing on both sides keeps connections and names left by other tests out of these, and these
// out of the others.
class VexConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { connectionRegistry() = ConnectionRegistry{}; }
    void TearDown() override { connectionRegistry() = ConnectionRegistry{}; }

    std::string connectionString(const std::filesystem::path& p)
    {
        return connectionStringFor(p, "Microsoft.Jet.OLEDB.4.0");
    }
};

// The first Control() call fills the empty slot with an unopened connection, which gives the later
// comparison a fixed object. The failed attempt must also not create the missing file.
TEST_F(VexConnectionTest, ConnectOnAMissingFileFailsAndChangesNoSlot)
{
    quarnel::test::TempDir dir;
    VexConnection vc;
    auto before = vc.Control();
    auto e = errorOf([&] { vc.Connect(connectionString(dir / "missing.mdb"), vexModeReadWrite, 30, 30); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, -2147220504);
    EXPECT_EQ(e->source, "VexObjects.VexConnecion.Connect");
    EXPECT_NE(e->description.find("missing.mdb"), std::string::npos);
    EXPECT_EQ(vc.Control(), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.mdb"));
}

TEST_F(VexConnectionTest, EachConnectReturnsANewOpenConnection)
{
    quarnel::test::ControlDb db;
    // Building ControlDb put its own connection in the Control slot. The reset empties it again,
    // so the check at the end can show that Connect wrote nothing there.
    connectionRegistry() = ConnectionRegistry{};
    VexConnection vc;
    auto a = vc.Connect(connectionString(db.file()), vexModeReadWrite, 30, 30);
    auto b = vc.Connect(connectionString(db.file()), vexModeReadWrite, 30, 30);
    // Two calls with equal arguments still give separate objects, so closing one does not close
    // the other.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->state(), adStateOpen);
    EXPECT_EQ(b->state(), adStateOpen);
    EXPECT_EQ(a->commandTimeout(), 30);
    EXPECT_EQ(a->mode(), vexModeReadWrite);
    EXPECT_NE(vc.Control(), a);   // no slot was written
}

// Reading an empty slot creates a closed connection and stores it there. The caller never gets a
// null pointer, and a second read returns the same object.
TEST_F(VexConnectionTest, EmptySlotReadYieldsOneUnopenedConnection)
{
    VexConnection vc;
    // The loop goes through pointers to the getters, so all six slots are held to the same rule.
    for (auto read : {&VexConnection::Registry, &VexConnection::Control, &VexConnection::Catval, &VexConnection::Edits,
                      &VexConnection::Inprocess, &VexConnection::Track}) {
        auto first = (vc.*read)();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->state(), adStateClosed);
        EXPECT_EQ((vc.*read)(), first);
    }
    // Writing an empty reference empties the slot; the next read makes a new one.
    auto old = vc.Catval();
    // The variable old still owns the previous object here, so its address cannot be reused and
    // the comparison below is meaningful.
    vc.setCatval(nullptr);
    EXPECT_NE(vc.Catval(), old);
}

// VexConnection objects hold no slots of their own: what the writer stores, the reader sees.
TEST_F(VexConnectionTest, SlotsAreSharedByEveryInstanceOfTheProcess)
{
    quarnel::test::ControlDb db;
    connectionRegistry() = ConnectionRegistry{};
    VexConnection writer, reader;
    auto c = writer.Connect(connectionString(db.file()), vexModeReadWrite, 30, 30);
    writer.setControl(c);
    writer.setApplicationName("Quarnel");
    EXPECT_EQ(reader.Control(), c);
    EXPECT_EQ(reader.ApplicationName(), "Quarnel");
    EXPECT_EQ(reader.User(), "");
    // Caller and slot share one connection: closing it closes it for both.
    c->close();
    EXPECT_EQ(reader.Control()->state(), adStateClosed);

    // One registry per process, as the engine is: work handed to another
    // thread finds the same slots.
    std::string otherThreadName = "unset";
    std::shared_ptr<Connection> otherThreadControl;
    // The thread copies its findings into locals, and join finishes before they are read, so the
    // checks run without a race. Starting from "unset" shows that the thread really wrote the
    // name.
    std::thread([&] {
        otherThreadName = VexConnection().ApplicationName();
        otherThreadControl = VexConnection().Control();
    }).join();
    EXPECT_EQ(otherThreadName, "Quarnel");
    EXPECT_EQ(otherThreadControl, c);
}

// Three states of the Registry slot are covered: empty, holding an unopened connection, and
// holding an open one. Only the last is closed and removed from the slot.
TEST_F(VexConnectionTest, DisconnectClosesOnlyAnOpenRegistryConnection)
{
    VexConnection vc;
    EXPECT_FALSE(errorOf([&] { vc.Disconnect(); }));
    auto unopened = vc.Registry();
    EXPECT_EQ(unopened->state(), adStateClosed);
    vc.Disconnect();
    // The unopened connection stays where it was, because there was nothing to close.
    EXPECT_EQ(vc.Registry(), unopened);

    quarnel::test::ControlDb db;
    connectionRegistry() = ConnectionRegistry{};
    auto open = vc.Connect(connectionString(db.file()), vexModeReadWrite, 30, 30);
    vc.setRegistry(open);
    vc.Disconnect();
    EXPECT_EQ(open->state(), adStateClosed);
    // The slot was emptied by Disconnect, so this read makes a fresh unopened connection instead
    // of returning the closed one.
    auto next = vc.Registry();
    EXPECT_NE(next, open);
    EXPECT_EQ(next->state(), adStateClosed);
}

// VexConnection passes transaction calls on to the connection in the Registry slot and does not
// open one itself. An empty slot therefore yields a closed connection and that connection's error.
TEST_F(VexConnectionTest, TransactionsRunOnTheRegistryConnection)
{
    VexConnection vc;
    auto e = errorOf([&] { vc.BeginTrans(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, 3704);   // the connection's own error: it is closed

    quarnel::test::ControlDb db;
    connectionRegistry() = ConnectionRegistry{};
    // Uses the database helper's own connection, so the statements run through db fall inside the
    // transaction started by vc.
    vc.setRegistry(db.connection());
    vc.BeginTrans();
    db.exec("DELETE FROM CtlV10");
    db.exec("INSERT INTO CRITICALFIELDS VALUES (1, 1)");
    vc.RollBackTrans();
    // The inserted row is gone after the rollback. The same insert followed by a commit then
    // leaves exactly one.
    EXPECT_EQ(db.connection()->scalar("SELECT COUNT(*) FROM CRITICALFIELDS").toInt32(), 0);
    vc.BeginTrans();
    db.exec("INSERT INTO CRITICALFIELDS VALUES (1, 1)");
    vc.CommitTrans();
    EXPECT_EQ(db.connection()->scalar("SELECT COUNT(*) FROM CRITICALFIELDS").toInt32(), 1);
}

} // namespace
