/*
 * Builds two plain information windows, one about the program and its versions and one with
 * credits. Both use the same helpers for named labels and the OK button. The version labels start
 * with placeholder text, which the end of the constructor replaces with the program's version and
 * those of the staging and conversion libraries. Label6_ and Label9_ are kept as members because
 * showBuild extends their text later.
 */
#include "frmCompany.h"

#include "ComponentVersions.h"
#include "ShellServices.h"
#include "WindowUtils.h"
#include "ProgramVersion.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel::shell {

namespace {

// The object name lets the label be found by name later. The parent owns the label, so the caller
// need not delete it.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton* okButton(QDialog* d, const char* name)
{
    auto* b = new QPushButton("OK", d);
    b->setObjectName(name);
    // As the default button it also answers Enter, which closes the window like a click.
    b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, d, &QDialog::accept);
    return b;
}

} // namespace

// The services are used only while the window is built and no reference to them is kept, so the
// versions shown are those read at that moment.
frmCompany::frmCompany(ShellServices& services, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCompany");
    setWindowTitle("About Quarnel");
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // The label is kept twice: the local name serves the set-up here, the member serves showBuild.
    auto* title = Label9_ = label(this, "Label9", "Quarnel");
    QFont big = title->font();
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto* version = Label6_ = label(this, "Label6", "Version");
    layout->addWidget(version);
    auto* line = new QFrame(this);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addWidget(label(this, "Label3", "Collaborative Staging Algorithm"));
    auto* cs = label(this, "lblCSVersion", "Version");
    layout->addWidget(cs);
    layout->addWidget(label(this, "lblNAACCRConversion", "NAACCR Conversion"));
    auto* conversion = label(this, "lblNAACCRConversionVersion", "Version");
    layout->addWidget(conversion);
    layout->addWidget(label(this, "Label2", "Quarnel is written and maintained by the Quarnel project."));
    layout->addWidget(label(this, "Label8", "For the staff of cancer registries."));
    // Created under its name but hidden and left out of the layout, so it takes no space.
    label(this, "Label1", "")->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton(this, "cmdOk"));
    layout->addLayout(buttons);

    // Load, in order: centre, version, fonts, the libraries' versions.
    widgets::CenterForm(*this);
    // Replaces the whole placeholder, the word "Version" included, while the two library labels
    // below put that word back before their text.
    version->setText(QString::fromStdString(programVersion()));
    widgets::SetFormFont(*this);
    cs->setText(QString::fromStdString("Version " + stagingVersionField(services.stagingLibrary())));
    conversion->setText(QString::fromStdString("Version " + conversionVersionText(services.conversionLibrary())));
}

// Works on the text the labels already hold, so call it after construction and once per window; a
// second call would add both parts again.
void frmCompany::showBuild(const QString& builtAt)
{
    // A label showing "1.2" becomes "V 1.2".
    Label6_->setText("V " + Label6_->text());
    // The build text follows the title after two spaces, on the same line.
    Label9_->setText(Label9_->text() + "  " + builtAt);
}

// Everything shown is fixed text, so this window needs no services and can be built at any time
// once the application object exists.
frmCredits::frmCredits(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCredits");
    setWindowTitle("Credits:");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label(this, "Caption1", "The Vexalon system is the work of:"));
    layout->addWidget(label(this, "Names", "The Quarnel developers and the registry staff who tested it."));
    layout->addWidget(label(this, "Caption2", "Their contributions were supported by:"));
    // The list only displays its entries; no signal of it is connected, and OK is the one button.
    auto* list = new QListWidget(this);
    list->setObjectName("List1");
    list->addItems({"The registries that use Quarnel", "Their reporting facilities"});
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton(this, "cmdOK"));
    layout->addLayout(buttons);
    // Called last, when all the controls exist, so that the standard font can reach each of them.
    widgets::SetFormFont(*this);
}

} // namespace quarnel::shell
