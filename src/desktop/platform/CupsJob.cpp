/*
 * Runs one CUPS print job from start to end. The options go into a CUPS option list, the job is
 * created, and one PostScript document is opened on it. The producer then streams the document
 * through cupsWriteRequestData, and the document is finished. Once the job exists, every failure
 * cancels it on the spooler.
 */
#include "CupsJob.h"

#include <cups/cups.h>

namespace tabulon {

CupsJobResult printPostScriptOnCups(const QString& queue, const QString& title,
                                    const std::vector<std::pair<QByteArray, QByteArray>>& options,
                                    const DocumentProducer& produce)
{
    CupsJobResult result;
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    cups_option_t* cupsOptions = nullptr;
    int optionCount = 0;
    // cupsAddOption returns the new count and may reallocate cupsOptions, so both are passed
    // through each call; the list is freed as soon as the job is created.
    for (const auto& [option, value] : options)
        optionCount =
            cupsAddOption(option.constData(), value.constData(), optionCount, &cupsOptions);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(),
                                  optionCount, cupsOptions);
    cupsFreeOptions(optionCount, cupsOptions);
    auto lastError = [] { return QString::fromUtf8(cupsLastErrorString()); };
    if (job <= 0) {
        result.failure = QStringLiteral("The print job could not be started on \"%1\": %2")
                             .arg(queue, lastError());
        return result;
    }
    result.jobId = job;
    // The final 1 marks this document as the last, so the job carries only this one.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(),
                          CUPS_FORMAT_POSTSCRIPT, 1) != HTTP_STATUS_CONTINUE) {
        result.failure =
            QStringLiteral("The print job could not be sent to \"%1\": %2").arg(queue, lastError());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return result;
    }
    result.pages = produce([](const QByteArray& piece) {
        return cupsWriteRequestData(CUPS_HTTP_DEFAULT, piece.constData(),
                                    std::size_t(piece.size())) == HTTP_STATUS_CONTINUE;
    });
    // The document is finished before the page count is checked, so the request is closed even
    // when writing stopped or failed.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (result.pages < 0) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        result.failure = QStringLiteral("The print job was cancelled.");
        return result;
    }
    // Zero pages means the producer's writes failed, and a status above IPP_STATUS_OK_CONFLICTING
    // is an error; either way the job is cancelled, while jobId stays set in the result.
    if (result.pages == 0 || finished > IPP_STATUS_OK_CONFLICTING) {
        result.failure =
            QStringLiteral("The print job could not be sent to \"%1\": %2").arg(queue, lastError());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
    }
    return result;
}

} // namespace tabulon
