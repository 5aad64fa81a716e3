#pragma once

// The benchmarks' Japanese text: prose-like lines of varying length, most characters outside
// ASCII, the same for every run. A little markup and lower-case ASCII among it gives every
// conversion command something to change.

#include <QFile>
#include <QString>

#include <iterator>

// Writes about `bytes` of UTF-8 in `lines` lines to path, unless the file is there already.
inline QString WriteJapaneseCorpus(const QString& path, qint64 bytes, qint64 lines)
{
    if (QFile::exists(path))
        return path;
    static const QString words[] = {
        QStringLiteral(u"日本語の"),
        QStringLiteral(u"文章を"),
        QStringLiteral(u"編集する"),
        QStringLiteral(u"ときに、"),
        QStringLiteral(u"カタカナ"),
        QStringLiteral(u"ひらがな"),
        QStringLiteral(u"漢字"),
        QStringLiteral(u"テキスト"),
        QStringLiteral(u"「引用」"),
        QStringLiteral(u"です。"),
        QStringLiteral("ASCII "),
        QStringLiteral(u"（括弧）"),
        QStringLiteral("<em>note</em> & "),
    };
    const qint64 perLine = bytes / lines;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray chunk;
    quint32 seed = 12345;
    for (qint64 i = 0; i < lines; ++i) {
        QString line;
        seed = seed * 1103515245u + 12345u;
        const qint64 target = perLine / 2 + static_cast<qint64>(seed >> 16) % perLine;
        while (line.toUtf8().size() < target) {
            seed = seed * 1103515245u + 12345u;
            line += words[(seed >> 16) % std::size(words)];
        }
        chunk += line.toUtf8();
        chunk += '\n';
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return path;
}
