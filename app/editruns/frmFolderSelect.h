#pragma once

#include "FolderSelect.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;

namespace quarnel::editruns {

// "Select Folder": a drive list and a folder list through which one of the
// two working folders (the window's tag) is chosen.
class frmFolderSelect : public QDialog {
    Q_OBJECT
public:
    frmFolderSelect(shell::SessionFolders& folders, shell::SessionObjects& objects, const std::string& tag,
                    QWidget* parent = nullptr);

    // The folder the list shows (its path).
    const QString& path() const { return path_; }
    // Moves the folder list to `folder` (a double click on a listed folder
    // does the same); false when it is not a folder.
    bool setPath(const QString& folder);

    // Cancel, Escape and the close box all cancel.
    void reject() override;

private:
    void showFolders();

    FolderSelectLogic logic_;
    QString path_;
    QComboBox* Drive1_ = nullptr;
    QListWidget* Dir1_ = nullptr;
    QLabel* current_ = nullptr;
};

} // namespace quarnel::editruns
