/*
 * Joins the help content with the key bindings and answers the help window's searches over topics.
 */
#include "App/Help/HelpGuide.h"

#include "Query/CaseDiacriticFolding.h"

// Only each binding's shortcut is kept, in the order given. m_content is a reference, so the
// content must outlive the guide; the bundled default is a function static.
HelpGuide::HelpGuide(QList<HelpShortcutBinding> bindings, const HelpContent &content)
    : m_content(content)
{
    for (const HelpShortcutBinding &binding : bindings)
        m_shortcuts.append(binding.shortcut());
}

QList<HelpSection> HelpGuide::sections(HelpTopic topic) const
{
    const HelpContent::Topic &entry = m_content.topic(topic);
    QList<HelpSection> sections = entry.sections;
    // The sections are a copy, so setting their shortcuts here leaves the shared content
    // unchanged.
    if (entry.keyBindingsSection)
        sections[*entry.keyBindingsSection].shortcuts = m_shortcuts;
    return sections;
}

QStringList HelpGuide::terms(const QString &query)
{
    QStringList terms;
    qsizetype start = -1;
    // The loop runs one past the end so that a term reaching the end is still closed: "  ocr mail"
    // gives ["ocr", "mail"], and empty or blank text gives no terms.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query.at(i).isSpace();
        if (space && start >= 0) {
            terms << query.mid(start, i - start);
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return terms;
}

bool HelpGuide::matches(HelpTopic topic, const QString &query) const
{
    QStringList haystack {title(topic), subtitle(topic)};
    for (const HelpSection &section : sections(topic))
        haystack << section.searchText();
    // The parts are joined with spaces, and a term never holds one, so a term cannot match across
    // two parts.
    const QString folded = foldCaseAndDiacritics(haystack.join(u' '));
    for (const QString &term : terms(query)) {
        if (!folded.contains(foldCaseAndDiacritics(term)))
            return false;
    }
    return true;
}

QString HelpGuide::searchExcerpt(HelpTopic topic, const QString &query) const
{
    QStringList foldedTerms;
    for (const QString &term : terms(query))
        foldedTerms << foldCaseAndDiacritics(term);
    for (const HelpSection &section : sections(topic)) {
        const QString searchText = foldCaseAndDiacritics(section.searchText());
        for (const QString &term : foldedTerms) {
            // Only sections are searched here, so a topic matched only through its title or
            // subtitle shows its subtitle.
            if (searchText.contains(term))
                return section.title + QStringLiteral(" — ") + section.text;
        }
    }
    return subtitle(topic);
}

QList<HelpTopic> HelpGuide::matchingTopics(const QString &query) const
{
    const QString trimmed = query.trimmed();
    QList<HelpTopic> topics;
    for (HelpTopic topic : allHelpTopics) {
        if (matches(topic, trimmed))
            topics << topic;
    }
    return topics;
}
