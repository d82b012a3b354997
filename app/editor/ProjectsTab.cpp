/*
 * Builds the tab that adds projects to an abstract or removes them, with two lists, the move
 * buttons between them and an apply button. The tab decides nothing itself: each click is handed
 * to the RecordProjects object.
 */
#include "ProjectsTab.h"

#include "EditorControls.h"
#include "RecordProjects.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace quarnel::editor {

ProjectsTab::ProjectsTab(std::function<RecordProjects&()> projects, QWidget* parent)
    : QWidget(parent), projects_(std::move(projects))
{
    auto* pg = new QGridLayout(this);
    pg->addWidget(label(this, "List Of Project IDs"), 0, 0);
    pg->addWidget(label(this, "Existing Project ID on Abstract"), 0, 2);
    auto* lstTotProject = named(new QListWidget(this), "lstTotProject");
    auto* lstExistProject = named(new QListWidget(this), "lstExistProject");
    // The adapters wrap widgets that belong to this tab as their Qt parent.
    allProjects_ = std::make_unique<ListWidgetItems>(*lstTotProject);
    abstractProjects_ = std::make_unique<ListWidgetItems>(*lstExistProject);
    pg->addWidget(lstTotProject, 1, 0, 3, 1);
    pg->addWidget(lstExistProject, 1, 2, 3, 1);
    QPushButton* move = button(this, "cmdMove", ">");
    move->setToolTip("Add the selected project");
    QPushButton* remove = button(this, "cmdRemove", "<");
    remove->setToolTip("Remove the selected project");
    pg->addWidget(move, 1, 1);
    pg->addWidget(remove, 2, 1);
    QPushButton* apply = button(this, "Command1", "Apply ");
    pg->addWidget(apply, 4, 2);
    // The projects function is called at each click, not here, so the tab can be built before that
    // object exists; the function must be able to return it by the first click.
    connect(move, &QPushButton::clicked, this, [this] { projects_().cmdMove_Click(); });
    connect(remove, &QPushButton::clicked, this, [this] { projects_().cmdRemove_Click(); });
    connect(apply, &QPushButton::clicked, this, [this] { projects_().Command1_Click(); });
}

} // namespace quarnel::editor
