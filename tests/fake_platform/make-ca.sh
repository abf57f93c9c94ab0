#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate for 127.0.0.1, ::1 and localhost,
# so that tests can run the local platform over HTTPS and trust it through SSL_CERT_FILE=OUTDIR/ca.pem.
# Writes OUTDIR/ca.pem, OUTDIR/ca-key.pem, OUTDIR/server.pem and OUTDIR/server-key.pem.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/ca.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = ca_ext
[dn]
CN = Korvane test CA
O = Korvane Desktop tests
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
EOF

cat >"$work/server.cnf" <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = localhost
O = Korvane Desktop tests
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF

openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days 30 \
  -keyout "$out/ca-key.pem" -out "$out/ca.pem" -config "$work/ca.cnf" 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -sha256 \
  -keyout "$out/server-key.pem" -out "$work/server.csr" -config "$work/server.cnf" 2>/dev/null
openssl x509 -req -in "$work/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca-key.pem" -CAcreateserial \
  -CAserial "$work/ca.srl" -sha256 -days 30 -extfile "$work/server.cnf" -extensions server_ext \
  -out "$out/server.pem" 2>/dev/null
chmod 600 "$out/ca-key.pem" "$out/server-key.pem"
echo "$out"
