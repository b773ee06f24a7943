#pragma once

#include "Extractors/IndexTextBuilder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class CancellationToken;

// The text of a Rich Text Format document, read in-process as a stream of bytes fed in
// pieces of any size, so a document of any length costs only its text.
//
// What it understands: groups and their state; \uN with its \ucN fallback characters;
// \'hh bytes and 8-bit text in the code page of the current font (\fcharset or \cpg in
// the font table) or else of the document (\ansicpg, \mac, \pc, \pca; Windows-1252 by
// default), double-byte code pages included; \bin data, which is skipped; destinations that
// hold no document text (font, colour and style tables, document information, pictures,
// object data, field instructions, every \* destination but notes), which are skipped. Paragraph,
// line, cell, row, section and page ends and tabs keep words apart; everything else of
// layout and formatting is ignored. Damage is read as well as it can be: groups left open
// at the end close there, text after the document's last brace is ignored.
class RTFReader {
public:
    // Real documents nest a few dozen groups deep; a deeper one is refused rather than
    // given a state stack as deep as the file is long.
    static constexpr qsizetype maximumGroupDepth = 1000;

    // Whether bytes, the start of a file, begin like an RTF document: "{\rtf", after any
    // white space.
    static bool hasSignature(QByteArrayView bytes);

    // The text of the file at path, read a megabyte at a time until the document ends;
    // none when the file does not begin like RTF, and empty text for an empty file. Throws
    // PosixError when the file cannot be read, what read throws, and CancellationError
    // (checked before each piece).
    static std::optional<IndexTextBuilder> readFile(const QString &path, const CancellationToken &token);

    explicit RTFReader(qsizetype unitLimit = IndexTextBuilder::standardUnitLimit);

    // Reads the next bytes of the document. Throws ExtractionError "RTF groups are nested
    // too deeply to read" past maximumGroupDepth.
    void read(QByteArrayView bytes);
    // The document's last group has closed or the text is full: later bytes change nothing.
    bool isComplete() const { return m_complete || m_output.isFull(); }
    // Ends the document: characters still waiting for more bytes are written out.
    IndexTextBuilder &finish();

private:
    enum class Lexer { text, escape, controlWord, hexFirst, hexSecond, binary };
    enum class Destination { text, skipped, fontTable };

    struct GroupState {
        Destination destination = Destination::text;
        int unicodeFallbackLength = 1;
        int font = -1;
    };

    void step(unsigned char byte);
    void endControlWord(unsigned char delimiter);
    void controlWord(const QByteArray &name, bool hasParameter, int parameter);
    void fontTableWord(const QByteArray &name, int parameter);
    void controlSymbol(unsigned char symbol);
    void openGroup();
    void closeGroup();
    void textByte(unsigned char byte);
    // Whether the token being read is the first of its group; the next one is not.
    bool takeGroupStart();
    // Counts one character of a \uN fallback; true when the character is to be dropped.
    bool skipsFallbackCharacter();
    bool isTextDestination() const;

    void appendByte(unsigned char byte);
    void appendUnit(char16_t unit);
    void appendText(QStringView text);
    void appendSpace();
    void flushBytes();
    void flushSurrogate();
    int currentCodePage() const;

    IndexTextBuilder m_output;
    std::vector<GroupState> m_groups;
    bool m_complete = false;
    // The next token is the first of its group, where a destination is named.
    bool m_groupStart = false;
    // The group began with \*, whose destination the next control word names.
    bool m_ignorableMark = false;

    Lexer m_lexer = Lexer::text;
    QByteArray m_word;
    bool m_negative = false;
    bool m_hasParameter = false;
    qint64 m_parameter = 0;
    int m_hexHigh = 0;
    qint64 m_binaryRemaining = 0;
    int m_fallbackRemaining = 0;

    int m_documentCodePage = 1252;
    int m_defaultFont = -1;
    int m_fontTableFont = -1;
    QHash<int, int> m_fontCodePages;

    // 8-bit text waits here until something else is written, so that the bytes of a
    // double-byte character are decoded together.
    QByteArray m_pendingBytes;
    int m_pendingCodePage = 0;
    char16_t m_pendingHighSurrogate = 0;
};
