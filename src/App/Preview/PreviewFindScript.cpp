/*
 * Assembles the text of one call of the find script: a fixed JavaScript function expression
 * followed by its four arguments as JSON literals. The query and action go in as JSON strings and
 * the terms and colours as JSON arrays, so quotes, backslashes or line breaks in a query cannot
 * end a literal early. In the page, a match must not follow a letter, digit or underscore, case is
 * ignored, and text already inside a mark is skipped, so terms never split a find match. Marks are
 * rebuilt only when the trimmed query or the terms change; otherwise a call only moves the current
 * match.
 */
#include "PreviewFindScript.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace PreviewFindScript {
namespace {

// The highlight palette's six term colours, in its order, as CSS.
const QStringList &termColors()
{
    // The script gives term t the colour at t modulo this count, so a seventh term takes the first
    // colour again.
    static const QStringList colors {
        QStringLiteral("rgba(255, 204, 0, 0.30)"),  QStringLiteral("rgba(0, 199, 190, 0.28)"),
        QStringLiteral("rgba(255, 45, 85, 0.25)"),  QStringLiteral("rgba(48, 176, 199, 0.25)"),
        QStringLiteral("rgba(175, 82, 222, 0.22)"), QStringLiteral("rgba(52, 199, 89, 0.22)"),
    };
    return colors;
}

// Runs in the page's document with the page's own scripts off. Marks are spans: find matches
// carry data-veltora-match="1", highlight terms data-veltora-term with their colour index, the
// current match the class veltora-active. State between calls lives in window.veltoraFind;
// the marks are rebuilt only when the query or the terms change.
const QLatin1StringView functionText(R"JS((function (query, action, terms, termColors) {
  var doc = document;
  if (!termColors) termColors = [];
  if (!terms) terms = [];
  if (!doc.getElementById('veltora-find-style')) {
    var style = doc.createElement('style');
    style.id = 'veltora-find-style';
    var css = 'span[data-veltora-match] { background: rgba(255, 235, 59, 0.35); border-radius: 2px; }\n'
      + 'span[data-veltora-match].veltora-active { background: rgba(255, 152, 0, 0.55); '
      + 'outline: 1px solid rgba(255, 111, 0, 0.45); }\n';
    for (var c = 0; c < termColors.length; c++)
      css += 'span[data-veltora-term="' + c + '"] { background: ' + termColors[c] + '; border-radius: 2px; }\n';
    style.textContent = css;
    (doc.head || doc.documentElement).appendChild(style);
    // A page's content security policy may refuse inline styles; a constructed sheet is not
    // subject to it, so the marks keep their colours on a locked-down page too.
    try {
      var sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      doc.adoptedStyleSheets = doc.adoptedStyleSheets.concat([sheet]);
    } catch (e) {}
  }
  var state = window.veltoraFind;
  if (!state) {
    state = {query: '', termsKey: '', index: -1, matches: [], active: null};
    window.veltoraFind = state;
  }
  var trimmed = (query === undefined || query === null ? '' : String(query)).trim();
  var termsKey = terms.join('\u0001');

  function unwrap(selector) {
    var spans = doc.querySelectorAll(selector);
    var parents = [];
    for (var i = 0; i < spans.length; i++) {
      var span = spans[i];
      var parent = span.parentNode;
      if (!parent) continue;
      while (span.firstChild) parent.insertBefore(span.firstChild, span);
      parent.removeChild(span);
      if (parents.indexOf(parent) < 0) parents.push(parent);
    }
    for (var p = 0; p < parents.length; p++) parents[p].normalize();
  }

  function mark(text, attribute, value) {
    if (!text || !doc.body) return;
    var pattern = new RegExp('(?<![\\p{L}\\p{N}_])' + text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), 'giu');
    var walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT, null);
    var nodes = [];
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.nodeValue || !/\S/.test(node.nodeValue)) continue;
      var owner = node.parentElement;
      if (!owner) continue;
      var tag = owner.tagName.toLowerCase();
      if (tag === 'script' || tag === 'style' || tag === 'noscript') continue;
      if (owner.closest('span[data-veltora-match], span[data-veltora-term]')) continue;
      nodes.push(node);
    }
    for (var k = 0; k < nodes.length; k++) {
      var textNode = nodes[k];
      var source = textNode.nodeValue;
      var pieces = null;
      var last = 0;
      var found;
      pattern.lastIndex = 0;
      while ((found = pattern.exec(source)) !== null) {
        if (found[0].length === 0) { pattern.lastIndex++; continue; }
        if (!pieces) pieces = doc.createDocumentFragment();
        if (found.index > last) pieces.appendChild(doc.createTextNode(source.slice(last, found.index)));
        var marked = doc.createElement('span');
        marked.setAttribute(attribute, value);
        marked.textContent = found[0];
        pieces.appendChild(marked);
        last = found.index + found[0].length;
      }
      if (!pieces) continue;
      if (last < source.length) pieces.appendChild(doc.createTextNode(source.slice(last)));
      textNode.parentNode.replaceChild(pieces, textNode);
    }
  }

  if (termsKey !== state.termsKey || trimmed !== state.query) {
    state.query = trimmed;
    state.termsKey = termsKey;
    state.index = -1;
    state.active = null;
    unwrap('span[data-veltora-term]');
    unwrap('span[data-veltora-match]');
    mark(trimmed, 'data-veltora-match', '1');
    for (var t = 0; t < terms.length; t++) {
      if (terms[t])
        mark(String(terms[t]), 'data-veltora-term', String(termColors.length ? t % termColors.length : t));
    }
    state.matches = Array.prototype.slice.call(doc.querySelectorAll('span[data-veltora-match]'));
  }
  if (state.active) {
    state.active.classList.remove('veltora-active');
    state.active = null;
  }
  var n = state.matches.length;
  if (!trimmed || n === 0) return {total: n, current: 0};
  if (action === 'previous') {
    state.index = ((state.index === -1 ? 0 : state.index) - 1 + n) % n;
  } else if (action === 'next') {
    state.index = ((state.index === -1 ? -1 : state.index) + 1 + n) % n;
  } else {
    state.index = 0;
  }
  var current = state.matches[state.index];
  current.classList.add('veltora-active');
  state.active = current;
  current.scrollIntoView({behavior: 'auto', block: 'center', inline: 'nearest'});
  return {total: n, current: state.index + 1};
})()JS");

QString jsonStringLiteral(const QString &text)
{
    // A one-element array is the only way QJsonDocument writes a lone string.
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // Guards the slice below: output shorter than two bytes has no brackets to drop, so an empty
    // JSON string is written instead.
    if (array.size() < 2)
        return QStringLiteral("\"\"");
    // Drops the first and last byte, the array's brackets: ["cat"] leaves "cat" with its quotes
    // and escapes intact.
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

QString jsonArrayLiteral(const QStringList &texts)
{
    // The same compact form with the brackets kept, so the script receives a real array; an empty
    // list gives [].
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

// The word becomes the script's action argument, which tests only for "previous" and "next"; any
// other word makes it start again at the first match.
QString actionWord(PreviewNavigationAction action)
{
    // restart, and any value outside the three listed, reaches the return after the switch.
    switch (action) {
    case PreviewNavigationAction::previous:
        return QStringLiteral("previous");
    case PreviewNavigationAction::next:
        return QStringLiteral("next");
    case PreviewNavigationAction::restart:
        break;
    }
    return QStringLiteral("restart");
}

}

// Navigation happens in the page. With 12 matches, "next" from no current match selects index 0
// and returns current 1, "previous" from none selects index 11 and returns current 12, and restart
// returns 1; an empty or blank query returns current 0.
QString script(const QString &query, PreviewNavigationAction action, const QStringList &highlightTerms)
{
    // functionText stops at the opening parenthesis of the call, so the four literals and ");"
    // complete it; for example, query "cat", next and no terms give ...("cat", "next", [], [the
    // six colours]);
    return functionText + jsonStringLiteral(query) + QStringLiteral(", ") + jsonStringLiteral(actionWord(action))
        + QStringLiteral(", ") + jsonArrayLiteral(highlightTerms) + QStringLiteral(", ")
        + jsonArrayLiteral(termColors()) + QStringLiteral(");");
}

}
