#pragma once

// Writes an edits metafile. Container:
//
//   0    lead-in (512 bytes): name text, version at 41 ("2.00"), title at 45
//   512  directory table (kind 0xF5), 56-byte rows:
//        flag | name (12) | blank | record count (6) | record length (6)
//             | block of the file image (10) | of its memo file (10) | of its index (10)
//   M    directory memo file; each embedded file, its memo file and its index
//        are whole images in its blocks (see MemoFileImage.h)
//
// The engine reads six tables at fixed positions: _RE_EDSE (edit sets),
// _RE_BUFF (fields of all layouts), _RE_COMP (record layouts and compiled edit
// lists), _RE_CEDI (compiled edits), _RE_DDIC (data dictionary) and _RE_ERMS
// (message texts). Their row layouts are fixed by the engine, so the writer
// builds their rows byte by byte; extra tables come after them.
//
// Ownership: the builder keeps copies of everything added; build() works on
// a copy of the edits (compiling logic sources) and never changes the builder.

#include "LogicCompiler.h"
#include "MetafileModel.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::metafile {

class MetafileBuilder {
public:
    explicit MetafileBuilder(MetafileOptions options = {});

    MetafileOptions& options() { return options_; }
    const MetafileOptions& options() const { return options_; }

    void addItem(DataItem item);
    void addLayout(RecordLayout layout);
    void addEdit(Edit edit);
    void addEditSet(EditSet set);
    void addMessage(int number, std::string text);
    void addTable(EmbeddedTable table);
    // Adds an index tag to an extra table already added.
    void addIndex(const std::string& tableName, IndexTagSpec tag, IndexForm form = IndexForm::Compound);
    void setLogicCompiler(LogicCompiler compiler) { compiler_ = std::move(compiler); }

    const std::vector<DataItem>& items() const { return items_; }
    const std::vector<RecordLayout>& layouts() const { return layouts_; }
    const std::vector<Edit>& edits() const { return edits_; }
    const std::vector<EditSet>& editSets() const { return sets_; }

    // The whole metafile. Throws MetafileError naming what is wrong.
    std::string build() const;
    // build(), then written under a temporary name in the target's folder and
    // renamed over the target; a failure leaves the target as it was.
    void write(const std::filesystem::path& path) const;

private:
    MetafileOptions options_;
    std::vector<DataItem> items_;
    std::vector<RecordLayout> layouts_;
    std::vector<Edit> edits_;
    std::vector<EditSet> sets_;
    std::vector<MessageText> messages_;
    std::vector<EmbeddedTable> tables_;
    LogicCompiler compiler_;
};

} // namespace quarnel::metafile
