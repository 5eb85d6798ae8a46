"""The GoTrue subset under /auth/v1: user, refresh and password grants, logout, email links.

Sessions and refresh tokens live in memory (the server is one process and its data dies with it);
users live in PostgreSQL's auth.users, so row-level security and auth.uid() see the same ids.

Refresh tokens rotate: a successful refresh revokes the token it used and issues its child. A
revoked token used again within `cloud.refresh_reuse_interval` seconds of its revocation answers
the session's current token again (two overlapping refreshes of one client both succeed); later,
it answers 400 refresh_token_already_used and ends the whole session, as GoTrue does.
"""

import datetime as dt
import hashlib
import hmac
import json
import secrets
import sys
import time
import urllib.parse
import uuid

from aiohttp import web

from . import jwt
from .common import bearer, json_response, raw_query

API_VERSION_HEADER = "X-Supabase-Api-Version"


def iso(value):
    if value is None:
        return None
    if isinstance(value, (int, float)):
        value = dt.datetime.fromtimestamp(value, dt.timezone.utc)
    return value.astimezone(dt.timezone.utc).isoformat().replace("+00:00", "Z")


def hash_password(password):
    salt = secrets.token_hex(8)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode(), salt.encode(), 1000).hex()
    return f"pbkdf2${salt}${digest}"


def check_password(stored, password):
    if not stored or not stored.startswith("pbkdf2$"):
        return False
    _, salt, digest = stored.split("$", 2)
    other = hashlib.pbkdf2_hmac("sha256", password.encode(), salt.encode(), 1000).hex()
    return hmac.compare_digest(digest, other)


class AuthError(Exception):
    def __init__(self, status, code, message):
        super().__init__(message)
        self.status = status
        self.code = code
        self.message = message


def error_response(request, err):
    """GoTrue's error body: the 2024-01-01 shape when the client asks for it, else the legacy one."""
    headers = {"x-sb-error-code": err.code}
    if request.headers.get(API_VERSION_HEADER):
        headers[API_VERSION_HEADER] = "2024-01-01"
        body = {"code": err.code, "message": err.message}
    else:
        body = {"code": err.status, "error_code": err.code, "msg": err.message}
    return json_response(body, err.status, headers)


class Session:
    def __init__(self, user_id, expires_in, method):
        self.id = str(uuid.uuid4())
        self.user_id = user_id
        self.expires_in = expires_in
        self.method = method
        self.created = time.time()
        self.active_token = None  # the refresh token that may be used next


class RefreshToken:
    def __init__(self, token, session, parent):
        self.token = token
        self.session = session
        self.parent = parent
        self.revoked_at = None


class AuthStore:
    def __init__(self, cloud):
        self.cloud = cloud
        self.sessions = {}
        self.tokens = {}
        self.mail = {}  # email -> the last sign-in link "sent" to it
        self.otps = {}  # one-time token -> (user id, redirect_to, expiry)

    # -- users --------------------------------------------------------------------------------

    async def fetch_user(self, user_id=None, email=None):
        async with self.cloud.pool.connection() as conn:
            cur = await conn.execute(
                "select id::text, email, email_confirmed_at, last_sign_in_at, created_at, updated_at, "
                "raw_app_meta_data, raw_user_meta_data, encrypted_password from auth.users "
                "where (%(id)s::uuid is not null and id = %(id)s::uuid) or (%(id)s::uuid is null and email = %(email)s)",
                {"id": user_id, "email": email})
            row = await cur.fetchone()
            await conn.commit()
        if row is None:
            return None
        return {
            "id": row[0], "aud": "authenticated", "role": "authenticated", "email": row[1] or "",
            "email_confirmed_at": iso(row[2]), "phone": "", "confirmed_at": iso(row[2]),
            "last_sign_in_at": iso(row[3]), "app_metadata": row[6], "user_metadata": row[7],
            "identities": [], "created_at": iso(row[4]), "updated_at": iso(row[5]),
            "is_anonymous": False, "_password": row[8],
        }

    async def create_user(self, email, password=None):
        async with self.cloud.pool.connection() as conn:
            cur = await conn.execute(
                "insert into auth.users (email, encrypted_password) values (%s, %s) returning id::text",
                (email, hash_password(password) if password else None))
            row = await cur.fetchone()
            await conn.commit()
        return row[0]

    async def touch_sign_in(self, user_id):
        async with self.cloud.pool.connection() as conn:
            await conn.execute("update auth.users set last_sign_in_at = now() where id = %s", (user_id,))
            await conn.commit()

    @staticmethod
    def public_user(user):
        return {k: v for k, v in user.items() if not k.startswith("_") and v is not None}

    # -- sessions -----------------------------------------------------------------------------

    def _new_refresh_token(self, session, parent=None):
        rt = RefreshToken(secrets.token_urlsafe(24), session, parent)
        self.tokens[rt.token] = rt
        session.active_token = rt
        return rt

    def _access_token(self, user, session):
        now = int(time.time())
        claims = {
            "aud": "authenticated", "exp": now + session.expires_in, "iat": now,
            "iss": f"{self.cloud.url}/auth/v1", "sub": user["id"], "email": user["email"],
            "phone": "", "app_metadata": user["app_metadata"], "user_metadata": user["user_metadata"],
            "role": "authenticated", "aal": "aal1",
            "amr": [{"method": session.method, "timestamp": int(session.created)}],
            "session_id": session.id, "is_anonymous": False,
        }
        return jwt.encode(claims, self.cloud.jwt_secret), claims["exp"]

    def _session_body(self, user, session):
        access, exp = self._access_token(user, session)
        return {
            "access_token": access, "token_type": "bearer", "expires_in": session.expires_in,
            "expires_at": exp, "refresh_token": session.active_token.token,
            "user": self.public_user(user),
        }

    async def start_session(self, user, expires_in=3600, method="password"):
        session = Session(user["id"], int(expires_in), method)
        self.sessions[session.id] = session
        self._new_refresh_token(session)
        await self.touch_sign_in(user["id"])
        return self._session_body(user, session)

    def end_session(self, session_id):
        session = self.sessions.pop(session_id, None)
        if session is None:
            return
        for token in [t for t, rt in self.tokens.items() if rt.session is session]:
            del self.tokens[token]

    def revoke_user(self, user_id, keep=None):
        for sid in [s.id for s in self.sessions.values() if s.user_id == user_id and s.id != keep]:
            self.end_session(sid)

    async def refresh(self, token):
        if not token or len(token) < 12:
            raise AuthError(400, "validation_failed", "Refresh token is not valid")
        rt = self.tokens.get(token)
        if rt is None:
            raise AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found")
        session = rt.session
        if self.sessions.get(session.id) is not session:
            raise AuthError(400, "session_not_found", "Invalid Refresh Token: No Valid Session Found")
        user = await self.fetch_user(session.user_id)
        if user is None:
            self.end_session(session.id)
            raise AuthError(400, "user_not_found", "Invalid Refresh Token: User Not Found")
        if rt.revoked_at is not None:
            if time.time() - rt.revoked_at > self.cloud.refresh_reuse_interval:
                self.end_session(session.id)
                raise AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used")
            # Within the reuse interval: the client lost the answer of a refresh; give it the
            # session's current token again instead of a new one.
            return self._session_body(user, session)
        rt.revoked_at = time.time()
        self._new_refresh_token(session, parent=rt)
        return self._session_body(user, session)

    # -- request helpers ----------------------------------------------------------------------

    async def user_from_request(self, request):
        """The (claims, user) of the request's bearer token; raises AuthError as GoTrue does."""
        token = bearer(request)
        if token is None:
            raise AuthError(401, "no_authorization", "This endpoint requires a valid Bearer token")
        try:
            claims = jwt.decode(token, self.cloud.jwt_secret)
        except jwt.JwtError as e:
            reason = "token has invalid claims: token is expired" if e.kind == "expired" else str(e)
            raise AuthError(403, "bad_jwt", f"invalid JWT: unable to parse or verify signature, {reason}")
        if claims.get("aud") not in (None, "authenticated") and claims.get("role") != "authenticated":
            raise AuthError(400, "validation_failed", "Token audience doesn't match request audience")
        sub = claims.get("sub")
        if not sub:
            raise AuthError(403, "bad_jwt", "invalid claim: missing sub claim")
        try:
            uuid.UUID(sub)
        except ValueError:
            raise AuthError(403, "bad_jwt", "invalid claim: sub claim must be a UUID")
        user = await self.fetch_user(sub)
        if user is None:
            raise AuthError(403, "user_not_found", "User from sub claim in JWT does not exist")
        sid = claims.get("session_id")
        if sid is not None and sid not in self.sessions:
            raise AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist")
        return claims, user


# -- routes ---------------------------------------------------------------------------------------

def _with_version(request, resp):
    if request.headers.get(API_VERSION_HEADER):
        resp.headers[API_VERSION_HEADER] = "2024-01-01"
    return resp


async def _json_body(request):
    try:
        body = await request.json(loads=json.loads)
    except Exception:
        raise AuthError(400, "bad_json", "Could not parse request body as JSON")
    if not isinstance(body, dict):
        raise AuthError(400, "bad_json", "Could not parse request body as JSON")
    return body


async def get_user(cloud, request):
    _, user = await cloud.auth.user_from_request(request)
    return _with_version(request, json_response(AuthStore.public_user(user)))


async def post_token(cloud, request):
    grant = dict(raw_query(request)).get("grant_type")
    body = await _json_body(request)
    if grant == "refresh_token":
        return _with_version(request, json_response(await cloud.auth.refresh(body.get("refresh_token"))))
    if grant == "password":
        email = body.get("email")
        password = body.get("password")
        if not isinstance(email, str) or not isinstance(password, str) or not email or not password:
            raise AuthError(400, "validation_failed", "missing email or phone")
        user = await cloud.auth.fetch_user(email=email)
        if user is None or not check_password(user["_password"], password):
            raise AuthError(400, "invalid_credentials", "Invalid login credentials")
        return _with_version(request, json_response(await cloud.auth.start_session(user)))
    raise AuthError(400, "unsupported_grant_type", "unsupported_grant_type")


async def post_logout(cloud, request):
    scope = dict(raw_query(request)).get("scope", "global")
    if scope not in ("global", "local", "others"):
        raise AuthError(400, "validation_failed", f"Unsupported logout scope {scope!r}")
    claims, user = await cloud.auth.user_from_request(request)
    sid = claims.get("session_id")
    if scope == "local":
        cloud.auth.end_session(sid)
    elif scope == "others":
        cloud.auth.revoke_user(user["id"], keep=sid)
    else:
        cloud.auth.revoke_user(user["id"])
    return _with_version(request, web.Response(status=204))


def redirect(status, location):
    # Set by hand: aiohttp's redirect classes would normalise "quillmere://x#…" to "quillmere://x/#…".
    return web.Response(status=status, headers={"Location": location})




def _fragment_link(target, fields):
    return target + "#" + urllib.parse.urlencode(sorted(fields.items()))


async def post_otp(cloud, request):
    """Email sign-in link. No mail leaves the server: the link goes to stderr and /__test/mail."""
    redirect_to = dict(raw_query(request)).get("redirect_to") or cloud.url
    body = await _json_body(request)
    email = body.get("email")
    if not isinstance(email, str) or "@" not in email:
        raise AuthError(400, "validation_failed", "Unable to validate email address: invalid format")
    user = await cloud.auth.fetch_user(email=email)
    if user is None:
        if body.get("create_user") is False:
            raise AuthError(422, "otp_disabled", "Signups not allowed for otp")
        await cloud.auth.create_user(email)
        user = await cloud.auth.fetch_user(email=email)
    token = secrets.token_urlsafe(24)
    cloud.auth.otps[token] = (user["id"], redirect_to, time.time() + 3600)
    link = f"{cloud.url}/auth/v1/verify?" + urllib.parse.urlencode(
        {"token": token, "type": "magiclink", "redirect_to": redirect_to})
    cloud.auth.mail[email] = link
    print(f"sign-in link for {email}: {link}", file=sys.stderr, flush=True)
    return _with_version(request, json_response({}))


async def get_verify(cloud, request):
    """The emailed link: redirects to redirect_to with the session (or the error) in the fragment."""
    q = dict(raw_query(request))
    entry = cloud.auth.otps.pop(q.get("token", ""), None)
    target = q.get("redirect_to") or (entry[1] if entry else cloud.url)
    if entry is None or entry[2] < time.time():
        return redirect(303, _fragment_link(target, {
            "error": "access_denied", "error_code": "otp_expired",
            "error_description": "Email link is invalid or has expired", "sb": ""}))
    user = await cloud.auth.fetch_user(entry[0])
    session = await cloud.auth.start_session(user, 3600, "otp")
    return redirect(303, _fragment_link(target, {
        "access_token": session["access_token"], "expires_at": str(session["expires_at"]),
        "expires_in": str(session["expires_in"]), "refresh_token": session["refresh_token"],
        "token_type": "bearer", "type": q.get("type", "magiclink"), "sb": ""}))


async def get_authorize(cloud, request):
    provider = dict(raw_query(request)).get("provider", "")
    raise AuthError(400, "validation_failed", f"Unsupported provider: provider {provider} is not enabled")


def routes(cloud):
    def wrap(fn):
        async def handler(request):
            try:
                return await fn(cloud, request)
            except AuthError as e:
                return error_response(request, e)
        return handler

    return [
        web.get("/auth/v1/user", wrap(get_user)),
        web.post("/auth/v1/token", wrap(post_token)),
        web.post("/auth/v1/logout", wrap(post_logout)),
        web.post("/auth/v1/otp", wrap(post_otp)),
        web.get("/auth/v1/verify", wrap(get_verify)),
        web.get("/auth/v1/authorize", wrap(get_authorize)),
    ]
