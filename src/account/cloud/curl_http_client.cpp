/*
 * Runs requests on worker threads and delivers the answers on whichever thread calls poll. send
 * queues a job, a worker takes it, runs transfer without holding the lock and queues the result,
 * and poll calls the completions. One mutex guards both queues, the pending count and the stop
 * flag. A request stays pending until poll collects it, even after its transfer has ended.
 */
#include "account/cloud/curl_http_client.h"

#include <mutex>

#include <curl/curl.h>

namespace kop::account {
namespace {

// libcurl's global setup belongs to the process, so it runs once however many clients are built.
std::once_flag gCurlInit;

struct BodySink {
  std::string* body;
  std::size_t cap;  // 0: none
  bool overflowed = false;
};

// Returning less than was offered makes libcurl abort, and the flag lets transfer name the size
// limit as the cause. With a cap of 1000 and 900 bytes held, a piece of 200 is dropped whole.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  if (sink->cap && sink->body->size() + size * count > sink->cap) {
    sink->overflowed = true;
    return 0;  // ends the transfer
  }
  sink->body->append(data, size * count);
  return size * count;
}

// "Retry-After: 30" with its line end becomes the name "Retry-After" and the value "30". Lines
// without a colon, such as the closing blank one, are skipped but still report their full length,
// since a smaller number would abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    auto value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    auto last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    static_cast<std::vector<platform::HttpHeader>*>(user)->push_back({line.substr(0, colon), value});
  }
  return size * count;
}

platform::HttpResponse transfer(CURL* curl, const platform::HttpRequest& req) {
  platform::HttpResponse res;
  // Clears the options of the worker's previous job, while libcurl keeps the open connections for
  // reuse.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Addresses can come from remote documents (a feed's picture): nothing but the web's two schemes.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeoutSeconds * 1000));
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  // Changing only the method name would leave libcurl waiting for a body that a HEAD answer does
  // not have.
  if (req.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!req.body.empty() || req.method == "POST" || req.method == "PUT") {
    // libcurl does not copy these bytes, so req.body must stay unchanged until the transfer ends.
    // The explicit size lets a body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  }
  curl_slist* headers = nullptr;
  for (const auto& h : req.headers) headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  BodySink sink{&res.body, req.maxResponseBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &res.headers);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    // Drops a partial body and headers, so a failed transfer carries only its error text.
    res = platform::HttpResponse{};
    res.error = sink.overflowed ? "the answer is larger than " + std::to_string(req.maxResponseBytes) + " bytes"
                                : curl_easy_strerror(rc);
    return res;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  res.status = static_cast<int>(status);
  return res;
}

}  // namespace

CurlHttpClient::CurlHttpClient(int workers) {
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // At least one worker is started, since without any the queued jobs would never finish.
  for (int i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { work(); });
}

CurlHttpClient::~CurlHttpClient() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker between its check and its wait cannot miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void CurlHttpClient::send(platform::HttpRequest request, platform::HttpCompletion done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(request), std::move(done)});
    ++pending_;
  }
  wake_.notify_one();
}

std::size_t CurlHttpClient::poll() {
  std::deque<Finished> ready;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole queue lets completions run without the lock, so they may call send or
    // pending without a deadlock. Results that arrive meanwhile wait for the next poll.
    ready.swap(finished_);
    pending_ -= ready.size();
  }
  for (auto& f : ready)
    if (f.done) f.done(f.response);
  return ready.size();
}

std::size_t CurlHttpClient::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void CurlHttpClient::work() {
  CURL* curl = curl_easy_init();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    // Stopping wins over queued jobs: those not yet started are dropped without a call to their
    // completions.
    if (stopping_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    // A worker without a curl handle still takes jobs and answers them with an error, so callers
    // are not left waiting.
    platform::HttpResponse response;
    if (curl)
      response = transfer(curl, job.request);
    else
      response.error = "libcurl could not start";
    lock.lock();
    finished_.push_back({std::move(response), std::move(job.done)});
  }
  lock.unlock();
  curl_easy_cleanup(curl);
}

}  // namespace kop::account
