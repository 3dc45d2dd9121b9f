#pragma once
// A symmetric stream cipher of the RC4 family for stored values. Its key stream steps
// j by W[j] (not W[i]) and restarts from the keyed state at every call: values already
// stored were enciphered this way, so neither may change. Encrypt and Decrypt only read
// the keyed state and may run on several threads at once; SetKey must not run meanwhile.

namespace Talvik {

class SRc4 {
  public:
    // Unkeyed (the identity permutation) until SetKey; the process-wide instance is
    // keyed once by its owner.
    SRc4();
    explicit SRc4(const char* key);

    // Runs the RC4 key schedule over the key's first 256 bytes, repeated as needed.
    // A null or empty key changes nothing.
    void SetKey(const char* key);

    // Writes len enciphered bytes of in to out (in and out may be the same buffer).
    // len <= 0, or a null in or out, does nothing.
    void Encrypt(const char* in, int len, char* out) const;
    void Encrypt(char* buffer, int len) const;
    // The cipher is its own inverse.
    void Decrypt(const char* in, int len, char* out) const { Encrypt(in, len, out); }
    void Decrypt(char* buffer, int len) const { Encrypt(buffer, len); }

  private:
    unsigned char state_[256];
};

}  // namespace Talvik
