/*
 * Builds the settings page that lists every file-type group with a symbol, title and subtitle, and
 * a switch for every group but documents. Each switch writes its group to the model's file-type
 * preferences when toggled. showPreferences sets every switch from those preferences at
 * construction and whenever the enabled groups change, blocking the switch's signals so the shown
 * state is not written back. Documents get an "Always on" label and no switch, so they have no
 * entry in the switch map.
 */
#include "App/Settings/FileTypesPage.h"

#include "App/Settings/SettingsControls.h"
#include "App/AppModel/VeltoraAppModel.h"
#include "App/Views/AdaptiveTextColor.h"
#include "App/Views/Controls/ControlFonts.h"
#include "App/VeltoraColors.h"
#include "Model/FileTypePreferences.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

QString FileTypesPage::symbolName(FileTypeGroup group)
{
    switch (group) {
    case FileTypeGroup::documents:
        return QStringLiteral("doc.richtext");
    case FileTypeGroup::plainText:
        return QStringLiteral("doc.text.fill");
    case FileTypeGroup::sourceCode:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case FileTypeGroup::spreadsheet:
        return QStringLiteral("tablecells");
    case FileTypeGroup::presentation:
        return QStringLiteral("rectangle.on.rectangle");
    case FileTypeGroup::rtfHtml:
        return QStringLiteral("doc.text.image");
    case FileTypeGroup::email:
        return QStringLiteral("envelope");
    case FileTypeGroup::images:
        return QStringLiteral("photo");
    }
    // Reached only for a value outside the enum; the row then gets an empty symbol name.
    return {};
}

FileTypesPage::FileTypesPage(VeltoraAppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("fileTypes"));
    auto *card = new SettingsCard(tr("Included in search"), QStringLiteral("doc.on.doc"), this);
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    card->contentLayout()->addLayout(rows);

    for (const FileTypeGroup group : allFileTypeGroups) {
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("fileTypes.") + toString(group));

        // The label variable is already in scope in its own initializer, so the global title
        // function needs the :: prefix; the same holds for subtitle.
        auto *title = new QLabel(::title(group), row);
        title->setObjectName(QStringLiteral("fileTypes.row.title"));
        title->setFont(ControlFonts::systemFont(font(), 13, QFont::Medium));
        auto *subtitle = new QLabel(::subtitle(group), row);
        subtitle->setObjectName(QStringLiteral("fileTypes.row.subtitle"));
        subtitle->setFont(ControlFonts::systemFont(font(), 11));
        subtitle->setWordWrap(true);
        AdaptiveTextColor::attach(subtitle, VeltoraColors::textSecondary);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(title);
        text->addWidget(subtitle);

        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(10);
        layout->addWidget(new SettingsSymbol(symbolName(group), 16, VeltoraColors::accent(model.preferences()), 22, row));
        layout->addLayout(text, 1);
        layout->addSpacing(8);
        // Documents cannot be turned off, so their row shows a label instead of a switch.
        if (group == FileTypeGroup::documents) {
            auto *alwaysOn = new QLabel(tr("Always on"), row);
            alwaysOn->setObjectName(QStringLiteral("fileTypes.row.alwaysOn"));
            alwaysOn->setFont(ControlFonts::systemFont(font(), 11));
            AdaptiveTextColor::attach(alwaysOn, VeltoraColors::textSecondary);
            layout->addWidget(alwaysOn, 0, Qt::AlignVCenter);
        } else {
            auto *toggle = new QCheckBox(row);
            toggle->setObjectName(QStringLiteral("fileTypes.row.switch"));
            toggle->setAccessibleName(::title(group));
            connect(toggle, &QCheckBox::toggled, this,
                    [this, group](bool on) { m_model.fileTypePreferences().setEnabled(on, group); });
            // Only switchable groups are stored, so showPreferences never touches the documents
            // row.
            m_switches.emplace(group, toggle);
            layout->addWidget(toggle, 0, Qt::AlignVCenter);
        }
        rows->addWidget(row);
        // A divider goes between rows, with none after the last group.
        if (group != allFileTypeGroups.back())
            rows->addWidget(new SettingsDivider(card));
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);

    // Any change to the enabled groups, from this page or elsewhere, reapplies every switch.
    connect(&m_model.fileTypePreferences(), &FileTypePreferences::enabledGroupsChanged, this,
            &FileTypesPage::showPreferences);
    showPreferences();
}

void FileTypesPage::showPreferences()
{
    const FileTypePreferences &preferences = m_model.fileTypePreferences();
    for (const auto &[group, toggle] : m_switches) {
        // Blocks toggled, which would otherwise call setEnabled with the value just read.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(preferences.isEnabled(group));
    }
}
