"""HS256 JSON Web Tokens with the standard library only."""

import base64
import hashlib
import hmac
import json
import time


class JwtError(Exception):
    """`kind` is "malformed", "signature", "expired" or "claims"."""

    def __init__(self, kind, message):
        super().__init__(message)
        self.kind = kind


def _b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def _unb64(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def encode(claims, secret):
    header = _b64(json.dumps({"alg": "HS256", "typ": "JWT"}, separators=(",", ":")).encode())
    body = _b64(json.dumps(claims, separators=(",", ":")).encode())
    signing = f"{header}.{body}".encode()
    sig = hmac.new(secret.encode(), signing, hashlib.sha256).digest()
    return f"{header}.{body}.{_b64(sig)}"


def decode(token, secret, now=None, check_exp=True):
    """Returns the claims of a token signed with `secret`; raises JwtError otherwise."""
    parts = token.split(".")
    if len(parts) != 3:
        raise JwtError("malformed", f"Expected 3 parts in JWT; got {len(parts)}")
    try:
        header = json.loads(_unb64(parts[0]))
        claims = json.loads(_unb64(parts[1]))
        sig = _unb64(parts[2])
    except (ValueError, UnicodeDecodeError) as e:
        raise JwtError("malformed", f"JWSError (CompactDecodeError Invalid number of parts: {e})")
    if not isinstance(header, dict) or header.get("alg") != "HS256" or not isinstance(claims, dict):
        raise JwtError("signature", "JWSError JWSInvalidSignature")
    expected = hmac.new(secret.encode(), f"{parts[0]}.{parts[1]}".encode(), hashlib.sha256).digest()
    if not hmac.compare_digest(sig, expected):
        raise JwtError("signature", "JWSError JWSInvalidSignature")
    exp = claims.get("exp")
    if exp is not None and not isinstance(exp, (int, float)):
        raise JwtError("claims", "JWT claims invalid: exp is not a number")
    if check_exp and exp is not None and (now if now is not None else time.time()) >= exp:
        raise JwtError("expired", "JWT expired")
    return claims
