#include "ExportFile.h"

#include "app/ErrorReport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tabulon {

namespace {

// Writes all the bytes; the device's reason when it refuses, else an empty text.
QString writeAll(QIODevice& device, std::string_view bytes)
{
    const char* data = bytes.data();
    qint64 left = qint64(bytes.size());
    while (left > 0) {
        const qint64 written = device.write(data, left);
        if (written <= 0)
            return device.errorString();
        data += written;
        left -= written;
    }
    return {};
}

} // namespace

// The thread that writes the pieces, one after the other in the order they were handed over.
// The handing thread fills the next piece meanwhile; it waits only when two pieces are still
// queued or being written, so no more than three pieces are held at once, the one being filled
// included. Written pieces are kept, emptied, to be filled again. After a failed write the
// remaining pieces are dropped unwritten, and the reason waits for finish().
class ExportFile::Writer {
public:
    // Throws std::system_error when no thread can be had.
    explicit Writer(QIODevice& device) : device_(device)
    {
        spare_.reserve(kInFlight); // the writing thread never allocates
        thread_ = std::thread([this] { run(); });
    }
    ~Writer() { finish(true); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool failed() const { return failed_.load(std::memory_order_acquire); }

    void hand(std::string& piece)
    {
        const std::size_t room = piece.capacity();
        std::string next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            roomFreed_.wait(lock, [this] { return inFlight_ < kInFlight; });
            queue_.push_back(std::move(piece));
            ++inFlight_;
            if (!spare_.empty()) {
                next = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        workCame_.notify_one();
        next.clear();
        next.reserve(room); // a buffer kept from a smaller piece grows
        piece = std::move(next);
    }

    // Waits for the pieces handed over (with `drop`, only for the one being written; the rest
    // are dropped) and ends the thread. The reason of a failed write, else an empty text.
    QString finish(bool drop)
    {
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
                dropping_ = dropping_ || drop;
            }
            workCame_.notify_one();
            thread_.join();
        }
        return error_;
    }

private:
    static constexpr int kInFlight = 2;

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workCame_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty())
                return;
            std::string piece = std::move(queue_.front());
            queue_.pop_front();
            const bool skip = dropping_ || failed();
            lock.unlock();
            QString reason;
            if (!skip)
                reason = writeGuarded(piece);
            piece.clear();
            lock.lock();
            if (!reason.isEmpty() && !failed()) {
                error_ = reason;
                failed_.store(true, std::memory_order_release);
            }
            spare_.push_back(std::move(piece));
            --inFlight_;
            roomFreed_.notify_one();
        }
    }

    QString writeGuarded(std::string_view bytes)
    {
        try {
            return writeAll(device_, bytes);
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        } catch (...) {
            return QStringLiteral("The writing stopped unexpectedly.");
        }
    }

    QIODevice& device_;
    std::mutex mutex_;
    std::condition_variable workCame_;  // the writing thread waits for a piece or the end
    std::condition_variable roomFreed_; // the handing thread waits for room
    std::deque<std::string> queue_;     // handed over, not yet taken by the writing thread
    std::vector<std::string> spare_;    // written and emptied, to be filled again
    int inFlight_ = 0;                  // queued or being written
    bool stopping_ = false;
    bool dropping_ = false;
    std::atomic<bool> failed_{false};
    QString error_; // set once, under the lock; read after the thread ended
    std::thread thread_;
};

ExportFile::ExportFile(QString fileName) : fileName_(std::move(fileName)) {}

ExportFile::~ExportFile()
{
    if (!finished_)
        discard();
}

void ExportFile::fail(const QString& reason)
{
    if (error_.isEmpty())
        error_ = QStringLiteral("The file \"%1\" could not be written: %2").arg(fileName_, reason);
}

void ExportFile::start()
{
    if (opened_)
        return;
    opened_ = true;
    if (fileName_.isEmpty()) {
        fail(QStringLiteral("No file name was given."));
        return;
    }
    const QFileInfo target(fileName_);
    direct_ = target.exists() && !target.isFile() && !target.isDir();
    if (direct_) {
        auto file = std::make_unique<QFile>(fileName_);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            fail(file->errorString());
            return;
        }
        device_ = std::move(file);
        return;
    }
    auto file = std::make_unique<QSaveFile>(fileName_);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail(file->errorString());
        return;
    }
    device_ = std::move(file);
}

QIODevice* ExportFile::device()
{
    start();
    finishWriter();
    return failed() ? nullptr : device_.get();
}

bool ExportFile::failed() const
{
    return !error_.isEmpty() || (writer_ && writer_->failed());
}

void ExportFile::write(std::string_view bytes)
{
    start();
    if (failed() || bytes.empty())
        return;
    std::string piece(bytes);
    writePiece(piece);
}

void ExportFile::writePiece(std::string& piece)
{
    start();
    if (failed() || piece.empty()) {
        piece.clear();
        return;
    }
    if (!writer_) {
        try {
            writer_ = std::make_unique<Writer>(*device_);
        } catch (const std::system_error&) {
            // No thread to be had: this piece is written here and now.
            writeNow(piece);
            piece.clear();
            return;
        }
    }
    writer_->hand(piece);
}

void ExportFile::writeNow(std::string_view bytes)
{
    const QString reason = writeAll(*device_, bytes);
    if (!reason.isEmpty())
        fail(reason);
}

void ExportFile::finishWriter()
{
    if (!writer_)
        return;
    const QString reason = writer_->finish(false);
    writer_.reset();
    if (!reason.isEmpty())
        fail(reason);
}

void ExportFile::commit()
{
    start();
    finishWriter();
    finished_ = true;
    if (!failed()) {
        if (direct_) {
            // Writes made through device() are checked here.
            if (!device_->flush() || device_->error() != QFileDevice::NoError)
                fail(device_->errorString());
            device_->close();
        } else {
            auto* save = static_cast<QSaveFile*>(device_.get());
            if (!save->commit())
                fail(save->errorString());
        }
    }
    if (failed()) {
        discard();
        throw AppError(error_);
    }
    device_.reset();
}

void ExportFile::discard()
{
    finished_ = true;
    // What is still queued is dropped; the piece being written is waited for.
    if (writer_) {
        writer_->finish(true);
        writer_.reset();
    }
    if (!device_)
        return;
    if (direct_)
        device_->close();
    // A QSaveFile destroyed without commit() removes its temporary file; it must not be closed.
    device_.reset();
}

void WriteStringToFile(std::string_view text, const QString& fileName)
{
    ExportFile file(fileName);
    file.write(text);
    file.commit();
}

} // namespace tabulon
