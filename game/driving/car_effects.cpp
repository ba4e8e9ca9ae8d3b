/*
 * Turns the driving state handed in by the controller into lamp brightness, sound volume and
 * pitch, and particle emission. Lamps, engine layers and boost effects move a little towards their
 * target on each call, so they depend on being called repeatedly. A wheel's effect object is
 * created on ground contact and kept in the car's Particle slot, where later ground and air calls
 * find it again. LampGlow runs separately in LateUpdate and derives a lens's glow from its light's
 * current intensity.
 */
#include "game/driving/car_effects.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/render/particles.h"

using namespace engine;

namespace game {

namespace {
void StepLights(std::vector<Ref<Light>>& lights, float target) {
    for (auto& ref : lights) {
        Light* l = ref.get();
        if (!l) continue;
        // A lamp going from 0 to 8 in steps of 0.5 needs 16 calls.
        l->intensity = MoveTowards(l->intensity, target, CarEffects::kLightStep);
        // MoveTowards lands exactly on its target, so the comparison with zero is reliable and a
        // faded lamp is switched off rather than left enabled at zero.
        l->SetEnabled(l->intensity != 0.0f);
    }
}

void PlayIfSilent(AudioSource* s) {
    if (s && !s->isPlaying()) s->Play();
}
}  // namespace

// ---- lights ----

void CarEffects::UpdateLights(VehicleControl& car) {
    // Below speed 1 the brake lights stay on even with no pedal pressed, so a standing car shows
    // them.
    const bool braking = car.brake || car.accel < 0 || car.speed < 1;
    StepLights(car.carLights.brakeLights, braking ? kLightOn : 0.0f);
    // Gear 0 is reverse; the speed condition keeps the lamps dark until the car is really moving.
    const bool reversing = car.speed > 2 && car.currentGear == 0;
    StepLights(car.carLights.reverseLights, reversing ? kLightOn : 0.0f);
}

// ---- sounds ----

void CarEffects::GearChanged(VehicleControl& car) {
    if (AudioSource* s = car.carSounds.switchGear.get()) s->Play();
}

void CarEffects::UpdateBoost(VehicleControl& car, bool boosting) {
    const float dt = Time::deltaTime();
    AudioSource* nitro = car.carSounds.nitro.get();
    ParticleSystem* flames[2] = {car.carParticles.shiftParticle1.get(), car.carParticles.shiftParticle2.get()};
    if (boosting) {
        if (nitro) {
            nitro->volume = Lerp(nitro->volume, 1.0f, dt * 10.0f);
            PlayIfSilent(nitro);
        }
        // Holding boost with no charge left keeps the sound going but lets the flames die down.
        const float rate = car.powerShift > 0 ? kFlameRate : 0.0f;
        for (ParticleSystem* p : flames)
            if (p) p->emissionRate = Lerp(p->emissionRate, rate, dt * 10.0f);
    } else {
        if (nitro) {
            nitro->volume = MoveTowards(nitro->volume, 0.0f, dt * 2.0f);
            // Stops the source only after the volume has reached exactly zero, half a second from
            // full volume at 2 per second, so the sound is not cut off.
            if (nitro->volume == 0.0f && nitro->isPlaying()) nitro->Stop();
        }
        for (ParticleSystem* p : flames)
            if (p) p->emissionRate = Lerp(p->emissionRate, 0.0f, dt * 10.0f);
    }
}

void CarEffects::UpdateEngineSound(VehicleControl& car) {
    const CarSetting& cs = car.carSetting;
    const float span = cs.shiftUpRPM - cs.idleRPM;
    // Revs as a fraction of the range from idle to shift-up. Equal limits would divide by zero, so
    // they count as idle.
    const float revs = span != 0.0f ? (car.motorRPM - cs.idleRPM) / span : 0.0f;
    // At idle revs the pitch is 1.2; it reaches the lower bound of 1 once the revs fall a fifth of
    // the range below idle.
    car.Pitch = Clamp(revs + 1.2f, 1.0f, 10.0f);
    // The controller has already counted shiftTime down for this step.
    AudioSource* idle = car.carSounds.IdleEngine.get();
    AudioSource* low = car.carSounds.LowEngine.get();
    AudioSource* high = car.carSounds.HighEngine.get();
    auto fade = [](AudioSource* s, float target, float t) {
        if (s) s->volume = Lerp(s->volume, target, t);
    };
    // Clamp returns the bound itself, so the exact comparison holds for all revs at or below that
    // point. This path leaves PitchDelay and the pitch of both driving layers as they were.
    if (car.Pitch == 1.0f) {
        fade(idle, 1.0f, 0.1f);
        fade(low, 0.5f, 0.1f);
        fade(high, 0.0f, 0.1f);
        return;
    }
    // The idle layer gives way as the pitch climbs: its target is 0.6 at pitch 1.2 and 0 at 1.8.
    fade(idle, 1.8f - car.Pitch, 0.1f);
    // Rising pitch or an open throttle selects the high layer, but a gear change in progress holds
    // the low one until shiftTime is exactly zero.
    const bool revvingUp = (car.Pitch > car.PitchDelay || car.accel > 0) && car.shiftTime == 0.0f;
    if (revvingUp) {
        fade(low, 0.0f, 0.2f);
        fade(high, 1.0f, 0.1f);
    } else {
        fade(low, 0.5f, 0.1f);
        fade(high, 0.0f, 0.2f);
    }
    if (high) high->pitch = car.Pitch;
    if (low) low->pitch = car.Pitch;
    // Stored last, because the revving test above needs the pitch of the previous call.
    car.PitchDelay = car.Pitch;
}

// ---- wheel dust and smoke ----

ParticleSystem* CarEffects::WheelParticles(const VehicleControl& car, int wheel) {
    if (wheel < 0 || wheel >= int(car.Particle.size())) return nullptr;
    GameObject* fx = car.Particle[size_t(wheel)].get();
    return fx ? fx->GetComponentInChildren<ParticleSystem>(true) : nullptr;
}

AudioSource* CarEffects::WheelSound(const VehicleControl& car, int wheel) {
    if (wheel < 0 || wheel >= int(car.Particle.size())) return nullptr;
    GameObject* fx = car.Particle[size_t(wheel)].get();
    return fx ? fx->GetComponent<AudioSource>() : nullptr;
}

// Returns the wheel's effect object, building it on first use; null without a template or wheel
// model. The slot is indexed unchecked, so the caller must have tested the wheel number against
// Particle.
GameObject* CarEffects::WheelEffect(VehicleControl& car, int wheel) {
    Ref<GameObject>& slot = car.Particle[size_t(wheel)];
    if (slot) return slot.get();
    GameObject* tmpl = car.carParticles.brakeParticlePerfab.get();
    GameObject* model = wheel < int(car.wheels.size()) ? car.wheels[size_t(wheel)].wheel.get() : nullptr;
    if (!tmpl || !model) return nullptr;
    GameObject* fx = Instantiate(*tmpl, &car.gameObject(), false);
    fx->name = "WheelParticle";
    fx->transform.SetPosition(model->transform.position());
    fx->transform.SetRotation(Quat(1, 0, 0, 0));
    auto* src = fx->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->loop = true;
    src->maxDistance = 50.0f;
    src->spatialBlend = 1.0f;
    src->dopplerLevel = 5.0f;
    src->rolloffMode = AudioRolloffMode::Custom;
    slot.Reset(fx);
    return fx;
}

void CarEffects::WheelInAir(VehicleControl& car, int wheel) {
    if (ParticleSystem* p = WheelParticles(car, wheel)) p->enableEmission = false;
}

void CarEffects::WheelOnGround(VehicleControl& car, int wheel, const WheelHit& hit) {
    if (wheel < 0 || wheel >= int(car.Particle.size()) || !car.carParticles.brakeParticlePerfab) return;
    GameObject* fx = WheelEffect(car, wheel);
    if (!fx) return;
    ParticleSystem* particles = fx->GetComponentInChildren<ParticleSystem>(true);
    AudioSource* sound = fx->GetComponent<AudioSource>();
    const float dt = Time::deltaTime();
    const float slip = std::fabs(hit.sidewaysSlip);

    // The surface under the wheel, by its tag; the last matching entry wins.
    bool grounded = false;
    const std::string* tag = hit.collider ? &hit.collider->gameObject().tag.str() : nullptr;
    if (tag) {
        for (const HitGround& g : car.carSetting.hitGround) {
            if (g.tag != *tag) continue;
            grounded = g.grounded;
            if (sound) {
                // A skid clip replaces the current one at once, while the rolling clip waits until
                // the source is silent. The clip is chosen here, before the branches below start
                // playback.
                if ((car.brake || slip > 0.5f) && car.speed > 1)
                    sound->clip = g.brakeSound;
                else if (sound->clip != g.groundSound && !sound->isPlaying())
                    sound->clip = g.groundSound;
            }
            if (particles) particles->startColor = g.brakeColor;
        }
    }

    auto emit = [&](bool on) {
        if (!particles) return;
        particles->enableEmission = on;
        if (on && !particles->isPlaying()) particles->Play();
    };
    const bool backWheel = wheel == 2 || wheel == 3;
    // Rolling dust takes precedence over skidding: on a grounded surface above speed 5 without the
    // handbrake, even a large sideways slip ends up here.
    if (grounded && car.speed > 5 && !car.brake) {
        emit(true);  // rolling dust
        if (sound) {
            sound->volume = kRollingVolume;
            PlayIfSilent(sound);
        }
    } else if ((!car.brake && slip <= 0.6f) || car.speed <= 1) {
        emit(false);
        // Not braking with slip up to 0.6, or almost standing still: emission stops at once but
        // the sound fades out.
        if (sound) sound->volume = Lerp(sound->volume, 0.0f, dt * 10.0f);
    } else if (car.accel < 0 || backWheel) {
        // Reached while braking or with slip above 0.6. Front wheels get here only when accel is
        // negative; otherwise their effect stays as it was.
        PlayIfSilent(sound);  // skid smoke
        emit(true);
        if (sound) sound->volume = kSkidVolume;
    }
}

// ---- lamp lenses ----

void LampGlow::LateUpdate() {
    MeshRenderer* r = lens.get();
    if (!r) return;
    Light* l = light.get();
    float k = (l && l->lit() && fullIntensity > 0) ? Clamp01(l->intensity / fullIntensity) : 0.0f;
    // Scales the light's share into the range above the unlit glow: intensity 4 of 8 with unlit
    // 0.08 gives 0.08 + 0.92 * 0.5 = 0.54.
    k = unlit + (1.0f - unlit) * k;
    // The material is touched only when the glow changes; the starting value of -1 matches no
    // normal glow, so the first frame gets through.
    if (k == shown_) return;
    shown_ = k;
    if (MaterialPtr m = r->material()) m->emission = Color(glow.r * k, glow.g * k, glow.b * k, 1);
}

}  // namespace game
