/*
 * Passes each setting straight on to a QuarnEngine through the BundleEngineSetup interface, so
 * that code which gives the settings can work without knowing the engine's type. Nothing is stored
 * or checked here: a call takes effect in the engine at once, and its rules for a value are the
 * ones that count.
 */
#pragma once

#include "QuarnEngine.h"
#include "ShellServices.h"

#include <memory>

namespace quarnel::shell {

// The bundle engine's settings as start-up gives them, on the engine itself.
class QuarnEngineSetup : public BundleEngineSetup {
public:
    explicit QuarnEngineSetup(QuarnEngine& engine) : e_(engine) {}
    // Taken by value and moved on, so the caller's copy is the only one made on this side.
    void setTrackDB(std::shared_ptr<Connection> c) override { e_.setTrackDB(std::move(c)); }
    void setInProcessDB(std::shared_ptr<Connection> c) override { e_.setInProcessDB(std::move(c)); }
    void setEditDB(std::shared_ptr<Connection> c) override { e_.setEditDB(std::move(c)); }
    void setAccBunDir(const std::string& d) override { e_.setAccBunDir(d); }
    void setArchBunDir(const std::string& d) override { e_.setArchBunDir(d); }
    void setInProcessDir(const std::string& d) override { e_.setInProcessDir(d); }
    void setRawAbsDir(const std::string& d) override { e_.setRawAbsDir(d); }
    void setQuarnedAbsDir(const std::string& d) override { e_.setQuarnedAbsDir(d); }
    void setRejAbsDir(const std::string& d) override { e_.setRejAbsDir(d); }
    void setRejBunDir(const std::string& d) override { e_.setRejBunDir(d); }
    void setUser(const std::string& id) override { e_.setUser(id); }
    void setCrlf(bool on) override { e_.setcrlf(on); }
    void setRecordLayout(std::shared_ptr<NAACCRLayout> layout) override { e_.setRecordLayout(std::move(layout)); }
    void setInstallationFolder(const std::string& d) override { e_.setInstallationFolder(d); }

private:
    // Not owned: the engine must outlive this object.
    QuarnEngine& e_;
};

} // namespace quarnel::shell
