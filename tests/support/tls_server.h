// An https server on 127.0.0.1 with a certificate made for it at start, which no system trusts:
// requests that should reach it are given the certificate to trust. The certificate is valid
// from a minute ago for a day, or, for a server whose certificate has expired, from two days ago
// until yesterday.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vantorel::testing {

class TlsServer {
 public:
  enum class Validity { kCurrent, kExpired };

  explicit TlsServer(Validity validity = Validity::kCurrent)
      : key_(EVP_EC_gen("P-256"), &EVP_PKEY_free), certificate_(X509_new(), &X509_free) {
    if (!key_ || !certificate_ || !SelfSign(validity))
      throw std::runtime_error("tls server: no certificate");
    server_ = std::make_unique<httplib::SSLServer>(certificate_.get(), key_.get());
    // Each answer closes its connection, so that stopping need not wait out a kept one.
    server_->set_keep_alive_max_count(1);
  }
  ~TlsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  httplib::Server& server() { return *server_; }
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("tls server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string Url(std::string_view path = "/") const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // The certificate in PEM form, to be trusted by the client.
  std::string CertificatePem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(out.get(), certificate_.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
  }

 private:
  bool SelfSign(Validity validity) {
    constexpr long kDay = 24 * 3600;
    const bool expired = validity == Validity::kExpired;
    X509* cert = certificate_.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), expired ? -2 * kDay : -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), expired ? -kDay : kDay);
    X509_set_pubkey(cert, key_.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      if (extension == nullptr) return false;
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    }
    return X509_sign(cert, key_.get(), EVP_sha256()) > 0;
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::unique_ptr<X509, decltype(&X509_free)> certificate_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace vantorel::testing
